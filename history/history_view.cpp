#include "history/history_view.h"

#include "history/allowance_period.h"
#include "history/usage_csv.h"

#include <QHash>
#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cstdlib>

namespace {

// One span of the range: the buckets it covers at the range's resolution.
struct Span {
    // Both ends are inclusive; an hour or a single day has from equal to to.
    qint64 from = 0;
    qint64 to = 0;
    QString label;
    QString title;
    QString start; // machine-readable start for the CSV
    bool future = false;
};

struct RangeLayout {
    HistoryResolution resolution = HistoryResolution::Day;
    QVector<Span> spans;
};

// A local moment as ISO 8601 with its offset from UTC, "+00:00" included
// ("2026-10-25T02:00:00+01:00"): the local time alone names two hours on the
// night the clocks go back.
QString isoWithOffset(const QDateTime &local) {
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int minutes = std::abs(offsetMinutes);
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QLatin1Char(offsetMinutes < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

RangeLayout layoutOf(const HistoryViewRequest &r) {
    RangeLayout layout;
    const QLocale c = QLocale::c();
    switch (r.range) {
    case HistoryRange::Last24Hours: {
        layout.resolution = HistoryResolution::Hour;
        const qint64 nowHour = r.now.toSecsSinceEpoch() / 3600;
        for (qint64 h = nowHour - 23; h <= nowHour; ++h) {
            // An hour of UTC starts at hh:30 local time where the offset is
            // not whole hours: the title says the minute too.
            const QDateTime start = QDateTime::fromSecsSinceEpoch(h * 3600).toLocalTime();
            layout.spans.push_back({h, h, start.toString(QStringLiteral("HH")),
                                    c.toString(start, QStringLiteral("ddd d MMMM, HH:mm")),
                                    isoWithOffset(start), false});
        }
        // On the night the clocks go back one local hour comes twice: its
        // two bars say which is which by their offset from UTC.
        QHash<QString, int> titles;
        for (const Span &span : layout.spans)
            ++titles[span.title];
        for (Span &span : layout.spans)
            if (titles.value(span.title) > 1)
                span.title += QStringLiteral(" (UTC") + span.start.right(6) + QLatin1Char(')');
        break;
    }
    case HistoryRange::ThisPeriod: {
        layout.resolution = HistoryResolution::Day;
        const QDate start = allowancePeriodStart(r.today, r.renewalDay);
        const QDate end = allowancePeriodEnd(r.today, r.renewalDay);
        for (QDate d = start; d <= end; d = d.addDays(1))
            layout.spans.push_back({d.toJulianDay(), d.toJulianDay(), QString::number(d.day()),
                                    c.toString(d, QStringLiteral("ddd d MMMM yyyy")),
                                    d.toString(Qt::ISODate), d > r.today});
        break;
    }
    case HistoryRange::Last12Months: {
        layout.resolution = HistoryResolution::Day;
        const QDate current = allowancePeriodStart(r.today, r.renewalDay);
        for (int back = 11; back >= 0; --back) {
            const QDate start = current.addMonths(-back);
            const QDate end = start.addMonths(1).addDays(-1);
            layout.spans.push_back({start.toJulianDay(), std::min(end, r.today).toJulianDay(),
                                    c.toString(start, QStringLiteral("MMM")),
                                    c.toString(start, QStringLiteral("d MMM yyyy")) +
                                        QStringLiteral(" - ") +
                                        c.toString(end, QStringLiteral("d MMM yyyy")),
                                    start.toString(Qt::ISODate), false});
        }
        break;
    }
    }
    return layout;
}

// The span holding a bucket; spans are ascending and do not overlap.
int spanOf(const QVector<Span> &spans, qint64 bucket) {
    // Finds the first span starting after the bucket, so the one before it is the only candidate.
    // With spans 10-19 and 20-29, bucket 20 gives index 1, bucket 9 has no candidate and bucket 30
    // fails the end check below.
    const auto it = std::upper_bound(spans.cbegin(), spans.cend(), bucket,
                                     [](qint64 b, const Span &s) { return b < s.from; });
    if (it == spans.cbegin())
        return -1;
    const int index = int(it - spans.cbegin()) - 1;
    return bucket <= spans[index].to ? index : -1;
}

} // namespace

HistoryView loadHistoryView(const HistoryStore &store, const HistoryViewRequest &request) {
    const RangeLayout layout = layoutOf(request);
    HistoryView view;
    view.range = request.range;
    // front() and back() need a layout with at least one span.
    const qint64 from = layout.spans.front().from;
    const qint64 to = layout.spans.back().to;
    for (const Span &s : layout.spans)
        view.bars.push_back({s.label, s.title, 0, 0, s.future});
    for (const HistoryBucketTotal &b :
         store.bucketTotals(layout.resolution, from, to, HistoryKind::Interface)) {
        const int index = spanOf(layout.spans, b.bucket);
        if (index < 0)
            continue;
        view.bars[index].rx += b.rx;
        view.bars[index].tx += b.tx;
        view.totalBytes += b.rx + b.tx;
    }
    // Later bars overwrite earlier ones, so the last bar that is not future wins; -1 stays if
    // there is none.
    for (int i = 0; i < view.bars.size(); ++i)
        if (!view.bars[i].future)
            view.currentBar = i;

    // Application bytes stay out of totalBytes, which sums interface rows only. With 100 interface
    // bytes and applications of 80 and 40, the divisor becomes 120 and the shares about 0.67 and
    // 0.33.
    quint64 appSum = 0;
    const QVector<HistoryNameTotal> names =
        store.nameTotals(layout.resolution, from, to, HistoryKind::Application);
    for (const HistoryNameTotal &n : names)
        appSum += n.rx + n.tx;
    // Shares are of all traffic in the range; where the applications' figures
    // add up to more (they are measured apart), of their own sum.
    const quint64 whole = std::max(view.totalBytes, appSum);
    for (const HistoryNameTotal &n : names)
        view.apps.push_back(
            {n.name, n.rx, n.tx, whole > 0 ? double(n.rx + n.tx) / double(whole) : 0.0});
    return view;
}

QByteArray historyCsv(const HistoryStore &store, const HistoryViewRequest &request, bool *ok) {
    const RangeLayout layout = layoutOf(request);
    // Per span, kind and name, in span order: day rows of a period add up.
    QMap<std::tuple<int, int, QString>, QPair<quint64, quint64>> sums;
    for (const HistoryRow &row :
         store.rows(layout.resolution, layout.spans.front().from, layout.spans.back().to, ok)) {
        const int index = spanOf(layout.spans, row.bucket);
        if (index < 0)
            continue;
        auto &sum = sums[{index, int(row.kind), row.name}];
        sum.first += row.rx;
        sum.second += row.tx;
    }
    QVector<QStringList> lines;
    lines.push_back({QStringLiteral("Start"), QStringLiteral("Kind"), QStringLiteral("Name"),
                     QStringLiteral("Download bytes"), QStringLiteral("Upload bytes")});
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const auto &[index, kind, name] = it.key();
        lines.push_back({layout.spans[index].start,
                         HistoryKind(kind) == HistoryKind::Interface
                             ? QStringLiteral("interface")
                             : QStringLiteral("application"),
                         name, QString::number(it->first), QString::number(it->second)});
    }
    return csvDocument(lines);
}
