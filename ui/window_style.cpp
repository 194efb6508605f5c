/*
 * Builds the text of the main window's style sheet by putting two image paths into one fixed block
 * of rules. buildUi calls it once the widgets exist, passes the result to setStyleSheet, and only
 * then measures the rate label, whose width depends on the font set by the sheet. The link to the
 * widgets is by text alone: a selector such as QFrame#toast works only while buildUi gives the
 * frame that same object name, and a mismatch raises no error, it just leaves the widget unstyled.
 * Nothing is stored here, so the same two paths give the same sheet.
 */
#include "ui/window_style.h"

// Kept as one literal, grouped the way the window is built: shell, pages,
// tables and the dashboard's classic look, inputs and buttons. Colours are
// fixed; the accent setting does not change any of them.
QString windowStyleSheet(const QString &checkOffImage, const QString &checkOnImage) {
    // Both paths go into a single arg call, which fills %1 and %2 in one pass: a folder named
    // "a%2b" in the first path stays as it is, whereas chained calls would put the second path
    // into it. For the same reason, a percent sign followed by a digit elsewhere in the rules
    // would be read as a place marker. The raw literal ends at the first closing parenthesis
    // directly followed by a double quote, so the rules must not contain that pair. Qt does not
    // re-evaluate property selectors by itself: after "active" changes on a shown field, its style
    // has to be polished again.
    return QStringLiteral(R"(
/* ---- window shell ---- */
QWidget#root {
    background: #0b1020;
    color: #e8eefc;
    font-family: "Segoe UI";
}
QFrame#titleBar {
    background: #0e1324;
    border-bottom: 1px solid #26324a;
}
QLabel#titleBarText {
    color: #e8eefc;
    font-size: 12px;
    font-weight: 600;
}
QPushButton#windowButton {
    background: transparent;
    color: #d8e1f5;
    border: none;
    min-width: 36px;
    min-height: 28px;
    font-size: 14px;
}
QPushButton#windowButton:hover {
    background: #182235;
}
QPushButton#windowButtonClose {
    background: transparent;
    color: #d8e1f5;
    border: none;
    min-width: 36px;
    min-height: 28px;
    font-size: 16px;
}
QPushButton#windowButtonClose:hover {
    background: #dc2626;
    color: white;
}
QFrame#sidebar {
    background: #101827;
    border-right: 1px solid #1f2937;
}
QLabel#logoWordmark {
    background: transparent;
    border: none;
}
QLabel#sidebarFoot {
    color: #6f7894;
    font-size: 12px;
}
QPushButton[class="nav"] {
    text-align: left;
    padding: 0px 18px;
    height: 44px;
    border: none;
    border-radius: 7px;
    color: #b6c2e2;
    background: transparent;
    font-size: 14px;
}
QPushButton[class="nav"]:checked {
    background: #15a34a;
    color: white;
}
QPushButton[class="nav"]:hover:!checked {
    background: #182235;
}
QFrame#toast {
    background: #101a33;
    border: 1px solid #4f7cff;
    border-radius: 10px;
}
QLabel#toastText {
    color: #f4f7ff;
    font-size: 12px;
    font-weight: 600;
}

/* ---- pages and page furniture ---- */
QWidget#page {
    background: #0b1020;
}
QScrollArea#settingsScroll {
    background: #0b1020;
    border: none;
}
QScrollArea#settingsScroll > QWidget > QWidget {
    background: #0b1020;
}
QScrollArea#infoScroll {
    background: #090d19;
    border: 1px solid #26324a;
    border-radius: 6px;
}
QScrollArea#infoScroll > QWidget > QWidget {
    background: #090d19;
}
QLabel#title {
    color: #f4f7ff;
    font-size: 30px;
    font-weight: 650;
}
QLabel#subtitle {
    color: #9aa7c7;
    font-size: 14px;
}
QLabel#panelTitle {
    color: #f4f7ff;
    font-size: 14px;
    font-weight: 600;
}
QLabel#metricLabel {
    color: #9aa7c7;
    font-size: 12px;
}
QLabel#metricValue {
    color: #f4f7ff;
    font-size: 26px;
    font-weight: 650;
}
QLabel#appMeta {
    color: #9aa7c7;
    font-size: 12px;
}
QFrame#panel {
    background: #0e1324;
    border: 1px solid #26324a;
    border-radius: 14px;
}
QFrame#badge {
    background: #17152d;
    border: 1px solid #3d2f69;
    border-radius: 16px;
}
QLabel#badgeText {
    color: #d8b4fe;
    font-size: 12px;
}

/* ---- tables, menus and the dashboard's classic look ---- */
QTableWidget {
    background: #0e1324;
    color: #e8eefc;
    gridline-color: #26324a;
    border: 1px solid #26324a;
    selection-background-color: #2563eb;
    selection-color: white;
    alternate-background-color: #11182b;
    font-size: 12px;
}
/* No padding on items: it leaves a sliver of the base style beside the check
   boxes. */
QHeaderView::section {
    background: #11182b;
    color: #c7d2fe;
    border: none;
    border-right: 1px solid #26324a;
    border-bottom: 1px solid #26324a;
    padding: 6px 3px;
    font-size: 11px;
    font-weight: 600;
}
QFrame#classicPanel {
    background: #0e1324;
    border: 1px solid #26324a;
}
QFrame#classicTop {
    background: #0e1324;
    border-bottom: 1px solid #26324a;
}
QLabel#classicTitle {
    color: #22c55e;
    font-size: 15px;
    font-weight: 700;
}
QLabel#classicText {
    color: #d8e1f5;
    font-size: 12px;
}
QLabel#classicBlue {
    color: #60a5fa;
    font-size: 13px;
    font-weight: 600;
}
QMenuBar {
    background: #0e1324;
    color: #d8e1f5;
    padding: 0px;
    border: none;
}
QMenuBar::item {
    background: transparent;
    padding: 5px 8px;
}
QMenuBar::item:selected {
    background: #182235;
}
QMenu {
    background: #0e1324;
    color: #e8eefc;
    border: 1px solid #26324a;
}
QMenu::item {
    padding: 6px 24px;
}
QMenu::item:selected {
    background: #2563eb;
    color: white;
}
QMenu::separator {
    height: 1px;
    background: #33415f;
    margin: 4px 10px;
}
QPushButton#classicTab {
    background: #11182b;
    color: #d8e1f5;
    border: 1px solid #26324a;
    border-radius: 0px;
    padding: 6px 10px;
}
QPushButton#classicTab:checked {
    background: #15a34a;
    color: white;
    border-color: #15a34a;
}
QPushButton#quickFilter {
    background: #0e1324;
    color: #b6c2e2;
    border: 1px solid #26324a;
    border-radius: 14px;
    padding: 5px 12px;
    font-size: 12px;
}
QPushButton#quickFilter:checked {
    background: #2563eb;
    color: white;
    border-color: #60a5fa;
}
QPushButton#quickFilter:hover:!checked {
    background: #182235;
    color: #e8eefc;
}
QFrame#summaryBlue {
    background: #101a33;
    border: 1px solid #33415f;
    border-radius: 10px;
}
QFrame#summaryViolet {
    background: #1b1535;
    border: 1px solid #4c2f76;
    border-radius: 10px;
}
QFrame#summaryCoral {
    background: #32171a;
    border: 1px solid #7d3339;
    border-radius: 10px;
}

/* ---- inputs and buttons ---- */
QLineEdit {
    background: #090d19;
    border: 1px solid #26324a;
    border-radius: 8px;
    color: #f4f7ff;
    padding: 7px 10px;
    min-height: 20px;
    selection-background-color: #4f7cff;
}
QComboBox {
    background: #090d19;
    border: 1px solid #26324a;
    border-radius: 8px;
    color: #f4f7ff;
    padding: 7px 10px;
    min-height: 20px;
    /* A plain list under the box: the menu-like popup draws light margins
       above and below its items that no rule reaches. */
    combobox-popup: 0;
}
QComboBox QAbstractItemView {
    background: #0e1324;
    color: #e8eefc;
    border: 1px solid #33415f;
    outline: none;
    selection-background-color: #2563eb;
    selection-color: white;
}
QCheckBox {
    color: #dbe7ff;
    spacing: 8px;
}
QCheckBox::indicator {
    width: 16px;
    height: 16px;
}
QCheckBox::indicator:unchecked, QTableWidget::indicator:unchecked {
    image: url(%1);
}
QCheckBox::indicator:checked, QTableWidget::indicator:checked {
    image: url(%2);
}
QPushButton#save {
    background: #4f7cff;
    color: white;
    border: none;
    border-radius: 8px;
    height: 40px;
    font-weight: 600;
}
QPushButton#save:hover {
    background: #6b8dff;
}
QPushButton#actionButton {
    background: #11182b;
    color: #e8eefc;
    border: 1px solid #33415f;
    border-radius: 4px;
    padding: 5px 10px;
}
QPushButton#actionButton:hover {
    background: #182235;
    border-color: #4f7cff;
}
QLineEdit#search {
    background: #090d19;
    color: #e8eefc;
    border: 1px solid #33415f;
    border-radius: 4px;
    padding: 5px 8px;
    min-width: 150px;
}
QLineEdit#search[active="true"] {
    border: 2px solid #4f7cff;
    background: #10182c;
}

/* ---- legibility on the dark theme: scroll bars and table check boxes ---- */
QScrollBar:vertical {
    background: #0e1324;
    width: 12px;
    margin: 0;
}
QScrollBar:horizontal {
    background: #0e1324;
    height: 12px;
    margin: 0;
}
QScrollBar::handle {
    background: #33415f;
    border-radius: 5px;
}
QScrollBar::handle:vertical {
    min-height: 28px;
}
QScrollBar::handle:horizontal {
    min-width: 28px;
}
QScrollBar::handle:hover {
    background: #4f5d7a;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0;
    height: 0;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}
QTableWidget::indicator {
    width: 16px;
    height: 16px;
}
)")
        .arg(checkOffImage, checkOnImage);
}
