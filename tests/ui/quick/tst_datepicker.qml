import QtQuick
import QtTest
import Quorlin

Item {
    id: root
    width: 600
    height: 500

    Component {
        id: pickerComponent
        DatePicker {
            objectName: "testPicker"
            label: "From"
        }
    }

    SignalSpy {
        id: pickedSpy
        signalName: "picked"
    }

    TestCase {
        name: "DatePicker"
        when: windowShown

        function makePicker(value, minimum, maximum) {
            const picker = createTemporaryObject(pickerComponent, root, {
                value: value, minimum: minimum, maximum: maximum
            });
            verify(picker);
            pickedSpy.clear();
            pickedSpy.target = picker;
            return picker;
        }

        function day(picker, year, month, dayOfMonth) {
            return findChild(picker.calendarGrid, "day-" + year + "-" + month + "-" + dayOfMonth);
        }

        // January 2024 starts on a Monday: the grid's first row still shows days, of December.
        function test_noBlankFirstRow() {
            const picker = makePicker(new Date(2024, 0, 10, 0, 0, 0), new Date(2023, 0, 1, 0, 0, 0),
                                      new Date(2025, 0, 1, 0, 0, 0));
            mouseClick(picker);
            tryCompare(picker.calendarPopup, "opened", true);
            const firstRow = [];
            for (let i = 0; i < 7; ++i) {
                const cell = picker.calendarGrid.contentItem.children[i];
                verify(cell.opacity > 0, "cell " + i + " is blank");
                verify(!cell.inMonth || cell.enabled);
            }
            verify(!day(picker, 2023, 12, 31).enabled);
            verify(day(picker, 2024, 1, 1).enabled);
            picker.calendarPopup.close();
        }

        function test_limits() {
            const picker = makePicker(new Date(2025, 2, 10, 0, 0, 0), new Date(2025, 2, 2, 0, 0, 0),
                                      new Date(2025, 2, 20, 23, 59, 59));
            compare(picker.text, "Mar 10, 2025");
            verify(picker.enabled);
            mouseClick(picker);
            tryCompare(picker.calendarPopup, "opened", true);
            compare(picker.shownYear, 2025);
            compare(picker.shownMonth, 3);
            verify(!day(picker, 2025, 3, 1).enabled);
            verify(day(picker, 2025, 3, 2).enabled);
            verify(day(picker, 2025, 3, 20).enabled);
            verify(!day(picker, 2025, 3, 21).enabled);
            verify(!findChild(picker.calendarPopup.contentItem, "testPickerPreviousMonth").enabled);
            verify(!findChild(picker.calendarPopup.contentItem, "testPickerNextMonth").enabled);
            // A day outside the limits cannot be picked.
            mouseClick(day(picker, 2025, 3, 25));
            compare(pickedSpy.count, 0);
        }

        function test_pickKeepsTheTimeOfDay() {
            const picker = makePicker(new Date(2025, 2, 20, 23, 59, 59), new Date(2025, 1, 25, 0, 0, 0),
                                      new Date(2025, 3, 5, 23, 59, 59));
            mouseClick(picker);
            tryCompare(picker.calendarPopup, "opened", true);
            mouseClick(day(picker, 2025, 3, 14));
            compare(pickedSpy.count, 1);
            const picked = pickedSpy.signalArguments[0][0];
            compare(picked.getFullYear(), 2025);
            compare(picked.getMonth(), 2);
            compare(picked.getDate(), 14);
            compare(picked.getHours(), 23);
            compare(picked.getMinutes(), 59);
            tryCompare(picker.calendarPopup, "visible", false);
        }

        function test_monthsStopAtTheLimits() {
            const picker = makePicker(new Date(2025, 2, 10), new Date(2025, 1, 25), new Date(2025, 3, 5));
            mouseClick(picker);
            tryCompare(picker.calendarPopup, "opened", true);
            const previous = findChild(picker.calendarPopup.contentItem, "testPickerPreviousMonth");
            const next = findChild(picker.calendarPopup.contentItem, "testPickerNextMonth");
            verify(previous.enabled);
            mouseClick(previous);
            compare(picker.shownMonth, 2);
            verify(!previous.enabled);
            verify(day(picker, 2025, 2, 25).enabled);
            verify(!day(picker, 2025, 2, 24).enabled);
            mouseClick(next);
            mouseClick(next);
            compare(picker.shownMonth, 4);
            verify(!next.enabled);
            verify(!day(picker, 2025, 4, 6).enabled);
        }

        function test_openEndedRangeHasNothingToPick() {
            // Years below 100 need setUTCFullYear: the Date constructor reads them as 19xx.
            const distantPast = new Date(0);
            distantPast.setUTCFullYear(1, 0, 1);
            const picker = makePicker(distantPast, distantPast, new Date(Date.UTC(4001, 0, 1)));
            verify(!picker.enabled);
            compare(picker.text, "Any date");
        }
    }
}
