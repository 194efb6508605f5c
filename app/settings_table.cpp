/*
 * Drives loading, saving and change detection of the stored settings from one static table of
 * typed rows. Each row pairs a key with a member pointer, and std::visit runs a generic lambda on
 * it, so the row's type picks the conversion, clamping and stored form. Reading goes from the
 * store through convert and clampToField into the field; writing goes back through storedValue.
 * The walks follow table order, which matters because a dated default may use fields loaded before
 * it.
 */
#include "app/settings_table.h"

#include "app/lossless_names.h"
#include "monitor/usage_accounting.h"

#include <QDataStream>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <type_traits>

namespace {

QString today(const StoredSettings &, const QDate &date) {
    return date.toString(Qt::ISODate);
}

// Depends on renewalDay, so the monthKey row must stay below the renewalDay row; by then
// readSettings has already clamped that day to 1..28.
QString allowancePeriodOf(const StoredSettings &values, const QDate &date) {
    return allowancePeriodKey(date, values.renewalDay);
}

template <typename T> using F = SettingField<T>;
using S = StoredSettings;

} // namespace

// Built on the first call and shared from then on. The values in a row are positional: key,
// member, fallback, low, high, datedDefault, counter.
const std::vector<SettingRow> &settingsTable() {
    // clang-format off
    static const std::vector<SettingRow> table = {
        F<quint64>{"monthlyLimitBytes",    &S::monthlyLimitBytes,    107374182400ULL},
        F<int>    {"renewalDay",           &S::renewalDay,           1, 1, 28},
        F<QString>{"packageUnit",          &S::packageUnit,          QStringLiteral("GB")},
        F<bool>   {"startMinimized",       &S::startMinimized,       false},
        F<bool>   {"closeToTray",          &S::closeToTray,          true},
        F<bool>   {"pauseOnLaunch",        &S::pauseOnLaunch,        false},
        F<bool>   {"notificationsEnabled", &S::notificationsEnabled, true},
        F<int>    {"notify80",             &S::notify80,             80, 1, 99},
        F<int>    {"notify95",             &S::notify95,             95, 2, 100},
        F<bool>   {"compactMode",          &S::compactMode,          false},
        F<bool>   {"showSystemRow",        &S::showSystemRow,        true},
        F<bool>   {"rememberRules",        &S::rememberRules,        true},
        F<bool>   {"miniWidgetEnabled",    &S::miniWidgetEnabled,    false},
        F<QString>{"currentProfile",       &S::currentProfile,       QStringLiteral("Balanced")},
        F<QString>{"windowTitleText",      &S::windowTitleText,      QStringLiteral("Kelvo Network Monitor")},
        F<QString>{"accentColor",          &S::accentColor,          QStringLiteral("Green")},
        F<int>    {"refreshIntervalMs",    &S::refreshIntervalMs,    1000, 250, 10000},
        F<int>    {"maxTableRows",         &S::maxTableRows,         100, 10, 1000},
        F<int>    {"defaultLimitKbps",     &S::defaultLimitKbps,     5, 1, 100000},
        F<int>    {"historyRange",         &S::historyRange,         1, 0, 2},
        F<QString>{"dayKey",               &S::dayKey,               {}, {}, {}, today},
        F<QString>{"monthKey",             &S::monthKey,             {}, {}, {}, allowancePeriodOf},
        F<quint64>{"todayBytes",           &S::todayBytes,           0, 0, 0, nullptr, true},
        F<quint64>{"monthBytes",           &S::monthBytes,           0, 0, 0, nullptr, true},
        F<QStringList>{"countedInterfaces", &S::countedInterfaces,   {}},
        F<quint64>{"usageResetAt",         &S::usageResetAt,         0},
    };
    // clang-format on
    return table;
}

const char *settingKey(const SettingRow &row) {
    return std::visit([](const auto &field) { return field.key; }, row);
}

// The numeric and bool members have no initializers of their own, so a field without a row would
// stay indeterminate. Dated defaults are not applied here, which leaves dayKey and monthKey empty.
StoredSettings::StoredSettings() {
    for (const SettingRow &row : settingsTable())
        std::visit([this](const auto &field) { this->*field.member = field.fallback; }, row);
}

namespace {

// The unnamed pointer in these overloads only selects the target type; callers pass null and it is
// never read.
bool convert(const QVariant &v, bool *) {
    return v.toBool();
}
// Text that is no number gives 0, not the row's default: a refreshIntervalMs of "abc" becomes 0
// and is then clamped to 250, not 1000.
int convert(const QVariant &v, int *) {
    return v.toInt();
}
quint64 convert(const QVariant &v, quint64 *) {
    return v.toULongLong();
}
QString convert(const QVariant &v, QString *) {
    return v.toString();
}
// The one list setting holds interface names, which need not be UTF-8.
QStringList convert(const QVariant &v, QStringList *) {
    return nameListFromStored(v);
}

template <typename T> T clampToField(T value, const SettingField<T> &) {
    return value;
}
// A notify80 stored as 150 comes back as 99. Being a non-template, this overload wins for int
// fields, while other types pass through unchanged.
int clampToField(int value, const SettingField<int> &field) {
    return field.low == field.high ? value : std::clamp(value, field.low, field.high);
}

// The value a field is stored as: unsigned 64-bit counters keep their type.
template <typename T> QVariant storedValue(const T &value) {
    return QVariant::fromValue(value);
}
// Chosen over the template for lists, so that names are written in the form nameListFromStored
// reads back.
QVariant storedValue(const QStringList &names) {
    return storedNameList(names);
}

} // namespace

void readSettings(const QSettings &store, StoredSettings &values, const QDate &today) {
    for (const SettingRow &row : settingsTable()) {
        std::visit(
            [&](const auto &field) {
                using T = std::decay_t<decltype(values.*field.member)>;
                T fallback = field.fallback;
                // Must be decided at compile time: the QString result could not be assigned to an
                // int or bool fallback.
                if constexpr (std::is_same_v<T, QString>)
                    if (field.datedDefault)
                        fallback = field.datedDefault(values, today);
                // The fallback counts only when the key is missing, and it then takes the same
                // conversion and clamping as a stored value.
                const QVariant stored = store.value(QLatin1String(field.key), fallback);
                values.*field.member =
                    clampToField(convert(stored, static_cast<T *>(nullptr)), field);
            },
            row);
    }
}

void writeSettings(QSettings &store, const StoredSettings &values) {
    for (const SettingRow &row : settingsTable())
        std::visit(
            [&](const auto &field) {
                store.setValue(QLatin1String(field.key), storedValue(values.*field.member));
            },
            row);
}

// Neither keys nor row marks go into the stream, so two fingerprints compare meaningfully only
// when made with the same withCounters.
void writeSettingsFingerprint(QDataStream &out, const StoredSettings &values, bool withCounters) {
    for (const SettingRow &row : settingsTable())
        std::visit(
            [&](const auto &field) {
                // Only todayBytes and monthBytes are marked as counters; dayKey and monthKey are
                // always included, so a change of day still shows.
                if (withCounters || !field.counter)
                    out << values.*field.member;
            },
            row);
}
