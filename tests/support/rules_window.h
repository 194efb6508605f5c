#pragma once

// A window for the rule tests: a private settings store, a fake system, no
// refresh ticks, and helpers that describe rules, table rows and the store.

#include "app/sonderi_window.h"
#include "census_records.h"
#include "fixtures.h"

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

#include <memory>

class RulesWindow : public TestEnvironment {
public:
    std::unique_ptr<SonderiWindow> w;

    RulesWindow() : w(std::make_unique<SonderiWindow>(system.source())) {
        // The tests set the census themselves; a tick would replace it.
        w->refreshTimer->stop();
        // Whatever was written while building; the tests look at their own saves.
        settings.clear();
    }

    bool storeWritten() const { return QFile::exists(settings.storePath()); }

    // The stored rules, one "app|dlLimit|ulLimit|blocked|priority|dlKbps|ulKbps" each.
    QStringList storedRules() const {
        QSettings s(settings.storePath(), QSettings::IniFormat);
        QStringList out;
        const int count = s.beginReadArray(QStringLiteral("rules"));
        for (int i = 0; i < count; ++i) {
            s.setArrayIndex(i);
            out << QStringList{s.value("app").toString(),
                               QString::number(s.value("dlLimit").toBool()),
                               QString::number(s.value("ulLimit").toBool()),
                               QString::number(s.value("blocked").toBool()),
                               s.value("priority").toString(),
                               QString::number(s.value("dlKbps").toInt()),
                               QString::number(s.value("ulKbps").toInt())}
                       .join(QLatin1Char('|'));
        }
        s.endArray();
        return out;
    }

    // The rule of `name` as "dlLimit ulLimit blocked priority dlKbps ulKbps",
    // or "none" when the map has no entry (looked up without inserting).
    QString rule(const QString &name) const {
        const auto it = w->rules.constFind(name);
        return ruleText(it == w->rules.cend() ? nullptr : &it.value());
    }

    QString toast() const { return w->toastLabel ? w->toastLabel->text() : QString(); }
    QString status() const { return w->statusLabel ? w->statusLabel->text() : QString(); }

    // True when the status line holds what the dashboard's own rebuild puts
    // there, that is, when the last operation added no message of its own.
    bool statusIsDashboards() {
        const QString shown = status();
        w->refreshDashboard();
        return status() == shown;
    }

    // The census: "name:tcp:udp" per process, in census order.
    void setApps(const QStringList &descriptions) {
        w->apps.clear();
        quint32 pid = 100;
        for (const QString &description : descriptions) {
            const QStringList parts = description.split(QLatin1Char(':'));
            AppUsage app;
            app.name = parts.value(0);
            app.pid = pid++;
            app.tcpCount = parts.value(1, QStringLiteral("1")).toUInt();
            app.udpCount = parts.value(2, QStringLiteral("0")).toUInt();
            w->apps.append(app);
        }
    }
};

// Trimmed column 0 of every row of a table.
inline QStringList columnZero(const QTableWidget *table) {
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        names << (item ? item->text().trimmed() : QStringLiteral("<no item>"));
    }
    return names;
}

// The row whose trimmed column 0 reads `name`, or -1.
inline int rowOf(const QTableWidget *table, const QString &name) {
    return columnZero(table).indexOf(name);
}
