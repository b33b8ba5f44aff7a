import QtQuick
import QtTest
import Quorlin

Item {
    id: root
    width: 600
    height: 200

    SearchBarView {
        id: bar
        width: 500
    }

    DateRangeFilterBar {
        id: range
        y: 60
        width: 500
        from: new Date(2025, 2, 5)
        to: new Date(2025, 2, 9, 23, 59, 59)
        minimum: new Date(2025, 2, 1)
        maximum: new Date(2025, 2, 31, 23, 59, 59)
    }

    SignalSpy { id: nextSpy; target: bar; signalName: "next" }
    SignalSpy { id: previousSpy; target: bar; signalName: "previous" }
    SignalSpy { id: clearedSpy; target: bar; signalName: "cleared" }
    SignalSpy { id: resetSpy; target: range; signalName: "reset" }

    TestCase {
        name: "SearchBarAndDateRange"
        when: windowShown

        function test_counterAndChevrons() {
            const counter = findChild(bar, "searchCounter");
            const previous = findChild(bar, "previousResultButton");
            const next = findChild(bar, "nextResultButton");
            verify(!counter.visible);
            verify(!next.visible);
            bar.searchText = "hello";
            bar.resultsCount = 0;
            bar.counterText = "No results";
            verify(counter.visible);
            compare(counter.text, "No results");
            verify(!previous.enabled);
            verify(!next.enabled);
            bar.resultsCount = 3;
            bar.counterText = "1 of 3";
            verify(previous.enabled && next.enabled);
            waitForItemPolished(bar);
            mouseClick(next);
            mouseClick(previous);
            compare(nextSpy.count, 1);
            compare(previousSpy.count, 1);
        }

        function test_keys() {
            nextSpy.clear();
            previousSpy.clear();
            clearedSpy.clear();
            bar.focusField();
            bar.searchText = "hello";
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Return, Qt.ShiftModifier);
            compare(nextSpy.count, 1);
            compare(previousSpy.count, 1);
            keyClick(Qt.Key_Escape);
            compare(bar.searchText, "");
            compare(clearedSpy.count, 1);
        }

        function test_pickersLimitEachOther() {
            const from = findChild(range, "dateFromPicker");
            const to = findChild(range, "dateToPicker");
            compare(from.maximum.getTime(), range.to.getTime());
            compare(to.minimum.getTime(), range.from.getTime());
            compare(from.minimum.getTime(), range.minimum.getTime());
            compare(to.maximum.getTime(), range.maximum.getTime());
            const reset = findChild(range, "resetDateFilterButton");
            verify(!reset.visible);
            range.isActive = true;
            verify(reset.visible);
            mouseClick(reset);
            compare(resetSpy.count, 1);
        }
    }
}
