/*
 * Generates made-up traffic and feeds it through a HistoryRecorder, walking from the start of the
 * span to its end. Each step's bytes come from the daily average, a random factor for the day, the
 * weight of the hour and the length of the step; they are split among the interfaces and,
 * separately, among the applications, then flushed before time moves on. One generator seeded from
 * the shape makes all random choices, so adding or reordering draws changes the history a given
 * seed produces.
 */
#include "history_fixture.h"

#include "history/history_recorder.h"

#include <QRandomGenerator>
#include <QStringList>

#include <cmath>

namespace {

// Order matters: the position is the rank, and earlier names get more traffic and are active more
// often.
const QStringList appNames = {"firefox",
                              "steam",
                              "spotify",
                              "Discord",
                              "code",
                              "thunderbird",
                              "dropbox",
                              "zoom",
                              "slack",
                              "chromium",
                              "apt",
                              "flatpak",
                              "syncthing",
                              "vlc",
                              "teams",
                              "obs",
                              "transmission-gtk",
                              "signal-desktop",
                              "telegram-desktop",
                              "gnome-software",
                              "evolution",
                              "nextcloud",
                              "curl",
                              "git",
                              "ssh",
                              "rsync",
                              "wget",
                              "docker",
                              "pip",
                              "npm",
                              "snapd",
                              "packagekitd",
                              "thunar",
                              "gvfsd",
                              "pulseaudio",
                              "mpv",
                              "keepassxc",
                              "element",
                              "skypeforlinux",
                              "qbittorrent",
                              "brave",
                              "epiphany",
                              "geary",
                              "rhythmbox",
                              "lollypop",
                              "shotwell",
                              "darktable",
                              "blender",
                              "gimp",
                              "inkscape",
                              "krita"};
const QStringList interfaceNames = {"eth0", "wlan0", "tun0", "wwan0", "eth1"};

// Share of a day's traffic in each hour: quiet nights, a work-day bump and an
// evening peak.
double hourWeight(int hour) {
    static const double weights[24] = {0.6, 0.4, 0.3, 0.2, 0.2, 0.3, 0.6, 1.0, 1.4, 1.6, 1.6, 1.5,
                                       1.4, 1.5, 1.5, 1.4, 1.4, 1.6, 2.0, 2.6, 3.0, 2.8, 2.0, 1.2};
    // Summed once, on the first call. Dividing by it makes the 24 results add up to 1, so the
    // weights are only relative: they sum to 32.1, and 20:00 with 3.0 gets about 9.3 percent of
    // the day. The hour must be 0 to 23.
    static const double sum = [] {
        double s = 0;
        for (double w : weights)
            s += w;
        return s;
    }();
    return weights[hour] / sum;
}

} // namespace

bool fillHistoryFixture(const QString &databasePath, const QDateTime &end,
                        const HistoryFixtureShape &shape) {
    HistoryRecorder recorder(databasePath);
    QRandomGenerator rng(shape.seed);
    // Asking for more names than the lists hold uses them all.
    const int apps = std::min<int>(shape.applications, int(appNames.size()));
    const int interfaces = std::min<int>(shape.interfaces, int(interfaceNames.size()));
    double rankSum = 0;
    // Sum of 1, 1/2, 1/3 and so on, which later turns ranks into shares. For three applications it
    // is about 1.83.
    for (int i = 0; i < apps; ++i)
        rankSum += 1.0 / (i + 1);
    const qint64 endSecs = end.toSecsSinceEpoch();
    const qint64 startSecs = endSecs - qint64(shape.days) * 86400;
    const qint64 detailFrom = endSecs - 2 * 86400;
    double dayFactor = 1.0;
    QDate factorDay;
    for (qint64 t = startSecs; t < endSecs;) {
        // The first coarse step only reaches the next full hour: 1500 seconds past it, the step is
        // 2100, and later ones are 3600. The last coarse step may run past detailFrom, and minute
        // steps begin where it ends.
        const qint64 step = t < detailFrom ? 3600 - t % 3600 : 60;
        const QDateTime local = QDateTime::fromSecsSinceEpoch(t).toLocalTime();
        const QDate day = local.date();
        // factorDay starts out invalid, so the first step always draws a factor; after that there
        // is one draw per local date.
        if (day != factorDay) {
            factorDay = day;
            // Some days are heavy (a game update), weekends more than weekdays.
            dayFactor = (day.dayOfWeek() >= 6 ? 1.3 : 0.9) * (0.6 + rng.generateDouble() * 0.8);
            // One day in twelve on average. Weekdays otherwise range from 0.54 to 1.26 and
            // weekends from 0.78 to 1.82.
            if (rng.bounded(12) == 0)
                dayFactor *= 2.5;
        }
        const double bytes = double(shape.bytesPerDay) * dayFactor *
                             hourWeight(local.time().hour()) * double(step) / 3600.0;
        // Counted from the epoch, not from midnight, whereas day is the local date.
        const qint64 minute = t / 60;
        for (int i = 0; i < interfaces; ++i) {
            // Three interfaces get 0.7, 0.15 and 0.15.
            const double share = i == 0 ? 0.7 : 0.3 / std::max(1, interfaces - 1);
            const double b = bytes * share;
            // Shares below one byte are skipped unless every name must appear. The added 1 keeps
            // both amounts above zero after truncation.
            if (b >= 1 || shape.everyNameEveryStep)
                recorder.record(HistoryKind::Interface, interfaceNames[i], day, minute,
                                quint64(b * 0.92) + 1, quint64(b * 0.08) + 1);
        }
        // The first application is always active, the second in two steps of three, the ninth in
        // one of five. An inactive one's share is not passed on to the others.
        for (int i = 0; i < apps; ++i) {
            // Applications carry four fifths of the traffic, falling off by rank.
            const bool active = shape.everyNameEveryStep || rng.bounded(i + 2) < 2;
            if (!active)
                continue;
            // With three applications the shares are about 44, 22 and 15 percent of the step's
            // bytes.
            const double b = bytes * 0.8 * (1.0 / (i + 1)) / rankSum;
            recorder.record(HistoryKind::Application, appNames[i], day, minute,
                            quint64(b * 0.9) + 1, quint64(b * 0.1) + 1);
        }
        t += step;
        // Uses the day and minute of the step just recorded, although t has already moved on. A
        // failed flush ends the run, and earlier steps are not undone here.
        if (!recorder.flush(day, minute))
            return false;
    }
    return true;
}
