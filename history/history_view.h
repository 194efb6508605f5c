#pragma once

// What the History page shows for one range, read from the store: the bars,
// the top applications and the rows of the CSV export.

#include "history/history_store.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Stored by these numbers (the setting "historyRange").
enum class HistoryRange {
    Last24Hours = 0,  // by hour
    ThisPeriod = 1,   // by day, the whole allowance period including days to come
    Last12Months = 2, // by allowance period
};

struct HistoryBar {
    QString label; // short axis text ("14", "09", "Jan")
    QString title; // full text of the span ("Mon 14 January 2026")
    quint64 rx = 0;
    quint64 tx = 0;
    bool future = false;
    quint64 total() const { return rx + tx; }
};

struct HistoryAppShare {
    QString name;
    quint64 rx = 0;
    quint64 tx = 0;
    double share = 0; // of the range's whole traffic, 0..1
};

struct HistoryView {
    HistoryRange range = HistoryRange::ThisPeriod;
    QVector<HistoryBar> bars;
    QVector<HistoryAppShare> apps; // largest first
    quint64 totalBytes = 0;        // machine total of the range
    // Index of the bar holding the present (the last one that is not future).
    int currentBar = -1;
};

struct HistoryViewRequest {
    HistoryRange range = HistoryRange::ThisPeriod;
    QDateTime now; // local time
    QDate today;   // the day the program counts on (its own date)
    int renewalDay = 1;
};

HistoryView loadHistoryView(const HistoryStore &store, const HistoryViewRequest &request);

// The shown range as CSV: a header and one line per span and interface or
// application, bytes as whole numbers. `ok`, when given, is false when the
// history could not be read (the CSV then holds the header alone).
QByteArray historyCsv(const HistoryStore &store, const HistoryViewRequest &request,
                      bool *ok = nullptr);
