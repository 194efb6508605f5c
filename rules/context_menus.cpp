#include "app/sonderi_window.h"
#include "rules/rule_rows.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>

namespace {

// One menu line: an entry text with its action word, or a separator when the
// text is empty. The word "open" stands for "Open Rules Manager".
struct MenuEntry {
    const char *text;
    const char *action;
};

const MenuEntry appTableEntries[] = {
    {"Toggle Block", "block"},      {"Toggle Download Limit", "dl"},
    {"Toggle Upload Limit", "ul"},  {"", ""},
    {"High Priority", "high"},      {"Normal Priority", "normal"},
    {"Low Priority", "low"},        {"", ""},
    {"Open Rules Manager", "open"}, {"Reset App Rule", "reset"}};

const MenuEntry rulesTableEntries[] = {
    {"Toggle Block", "block"},     {"Toggle Download Limit", "dl"},
    {"Toggle Upload Limit", "ul"}, {"", ""},
    {"High Priority", "high"},     {"Reset App Rule", "reset"}};

// Selects the row under `pos` and, when it holds an application, runs the
// menu for it. Every entry keeps its own copy of the name taken here, so a
// rebuild of the table while the menu is open does not change its target.
template <size_t N>
void runRowMenu(SonderiWindow *window, QTableWidget *table, const QPoint &pos,
                const MenuEntry (&entries)[N]) {
    if (!table)
        return;
    const int row = table->rowAt(pos.y());
    if (row < 0)
        return;
    table->selectRow(row);
    const QString name = rowAppName(table, row);
    if (name.isEmpty())
        return;

    QMenu menu(window);
    for (const MenuEntry &entry : entries) {
        if (!*entry.text) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(QString::fromLatin1(entry.text));
        const QString word = QString::fromLatin1(entry.action);
        if (word == QLatin1String("open")) {
            QObject::connect(action, &QAction::triggered, window,
                             [window] { window->showRulesPage(); });
        } else {
            QObject::connect(action, &QAction::triggered, window,
                             [window, name, word] { window->applyRuleAction(name, word); });
        }
    }
    menu.exec(table->viewport()->mapToGlobal(pos));
}

} // namespace

void SonderiWindow::showAppTableMenu(const QPoint &pos) {
    runRowMenu(this, appTable, pos, appTableEntries);
}

void SonderiWindow::showRulesTableMenu(const QPoint &pos) {
    runRowMenu(this, rulesTable, pos, rulesTableEntries);
}
