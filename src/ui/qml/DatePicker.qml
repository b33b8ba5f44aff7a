import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorlin

// A day picker: a button with the date that opens a month of days. Days outside minimum through
// maximum are shown but cannot be picked, and the month arrows stop at the limits.
Button {
    id: picker

    property date value
    property date minimum
    property date maximum
    property string label: ""
    // The month on show while the calendar is open (1 to 12).
    property int shownYear: DatePicking.yearOf(value)
    property int shownMonth: DatePicking.monthOf(value)

    readonly property alias calendarPopup: calendar
    readonly property alias calendarGrid: grid

    signal picked(date value)

    enabled: !DatePicking.isOpenEnded(minimum) && !DatePicking.isOpenEnded(maximum)
    text: DatePicking.dayText(value)
    font: Theme.font(12)
    flat: false
    Accessible.role: Accessible.ComboBox
    Accessible.name: label + ": " + text
    Accessible.onPressAction: if (enabled) clicked()

    function showMonth(year, month) {
        shownYear = year;
        shownMonth = month;
    }
    function step(months) {
        let index = shownYear * 12 + (shownMonth - 1) + months;
        showMonth(Math.floor(index / 12), index % 12 + 1);
    }

    onClicked: {
        showMonth(DatePicking.yearOf(value), DatePicking.monthOf(value));
        calendar.open();
    }

    Popup {
        id: calendar
        objectName: picker.objectName + "Calendar"
        y: picker.height + 4
        padding: 8
        focus: true

        ColumnLayout {
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: picker.objectName + "PreviousMonth"
                    icon.name: Icons.name("chevron.left")
                    enabled: {
                        let index = picker.shownYear * 12 + picker.shownMonth - 2;
                        return DatePicking.isMonthSelectable(Math.floor(index / 12), index % 12 + 1,
                                                             picker.minimum, picker.maximum);
                    }
                    Accessible.name: qsTr("Previous month")
                    Accessible.onPressAction: if (enabled) clicked()
                    onClicked: picker.step(-1)
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: DatePicking.monthTitle(picker.shownYear, picker.shownMonth)
                    font: Theme.font(13, Font.DemiBold)
                    color: Theme.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    objectName: picker.objectName + "NextMonth"
                    icon.name: Icons.name("chevron.right")
                    enabled: {
                        let index = picker.shownYear * 12 + picker.shownMonth;
                        return DatePicking.isMonthSelectable(Math.floor(index / 12), index % 12 + 1,
                                                             picker.minimum, picker.maximum);
                    }
                    Accessible.name: qsTr("Next month")
                    Accessible.onPressAction: if (enabled) clicked()
                    onClicked: picker.step(1)
                }
            }

            DayOfWeekRow {
                Layout.fillWidth: true
                locale: grid.locale
                font: Theme.font(11)
            }

            MonthGrid {
                id: grid
                objectName: picker.objectName + "Grid"
                Layout.fillWidth: true
                year: picker.shownYear
                month: picker.shownMonth - 1
                font: Theme.font(12)

                delegate: AbstractButton {
                    id: dayButton
                    required property var model
                    readonly property bool inMonth: model.month === grid.month
                    readonly property bool chosen: model.year === DatePicking.yearOf(picker.value)
                                                   && model.month + 1 === DatePicking.monthOf(picker.value)
                                                   && model.day === picker.value.getDate()
                    objectName: "day-" + model.year + "-" + (model.month + 1) + "-" + model.day
                    implicitWidth: 30
                    implicitHeight: 26
                    enabled: inMonth && DatePicking.isDaySelectable(model.year, model.month + 1, model.day,
                                                                   picker.minimum, picker.maximum)
                    // The neighbouring months' days show faintly, so that no week row is left blank
                    // when a month starts on the first day of the week.
                    opacity: enabled ? 1 : (inMonth ? 0.3 : 0.2)
                    Accessible.role: Accessible.Button
                    Accessible.name: model.day + " " + DatePicking.monthTitle(model.year, model.month + 1)

                    background: Rectangle {
                        radius: 13
                        color: dayButton.chosen ? Theme.accent
                                                : (dayButton.hovered ? Theme.lightFill : "transparent")
                    }
                    contentItem: Text {
                        text: dayButton.model.day
                        font: grid.font
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: dayButton.chosen ? Theme.onAccent : Theme.text
                    }
                    onClicked: {
                        picker.picked(DatePicking.pickDay(picker.value, model.year, model.month + 1, model.day,
                                                          picker.minimum, picker.maximum));
                        calendar.close();
                    }
                }
            }
        }
    }
}
