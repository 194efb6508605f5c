// The rules array in the store: reading takes only the elements that exist,
// and writing never passes through a state without rules.

#include "app/stored_rules.h"

#include <QTest>

#include <functional>
#include <vector>

namespace {

// A store in memory that logs every write, in order.
class RecordingStore : public RuleStoreAccess {
public:
    QMap<QString, QVariant> data;
    struct Write {
        bool remove;
        QString key;
        QVariant value;
    };
    std::vector<Write> writes;
    mutable int reads = 0;

    QVariant value(const QString &key) const override {
        ++reads;
        return data.value(key);
    }
    QStringList childGroups(const QString &group) const override {
        QStringList groups;
        const QString prefix = group + QLatin1Char('/');
        for (auto it = data.lowerBound(prefix); it != data.cend() && it.key().startsWith(prefix);
             ++it) {
            const QString rest = it.key().mid(prefix.size());
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            if (slash > 0 && !groups.contains(rest.left(slash)))
                groups << rest.left(slash);
        }
        return groups;
    }
    void setValue(const QString &key, const QVariant &value) override {
        writes.push_back({false, key, value});
        apply(writes.back());
    }
    void remove(const QString &key) override {
        writes.push_back({true, key, {}});
        apply(writes.back());
    }
    void apply(const Write &w) {
        if (!w.remove) {
            data[w.key] = w.value;
            return;
        }
        data.remove(w.key);
        const QString prefix = w.key + QLatin1Char('/');
        for (auto it = data.lowerBound(prefix); it != data.end() && it.key().startsWith(prefix);)
            it = data.erase(it);
    }
};

QMap<QString, AppRule> someRules(int count, int variant) {
    QMap<QString, AppRule> rules;
    for (int i = 0; i < count; ++i) {
        AppRule &r = rules[QStringLiteral("app%1").arg(i)];
        r.blocked = true;
        r.dlKbps = 100 * variant + i;
    }
    return rules;
}

QMap<QString, AppRule> readBack(const RuleStoreAccess &store) {
    QMap<QString, AppRule> rules;
    readRules(store, rules, 5);
    return rules;
}

QString describe(const QMap<QString, AppRule> &rules) {
    QStringList parts;
    for (auto it = rules.cbegin(); it != rules.cend(); ++it)
        parts << QStringLiteral("%1:%2%3%4:%5:%6:%7")
                     .arg(it.key())
                     .arg(int(it->dlLimit))
                     .arg(int(it->ulLimit))
                     .arg(int(it->blocked))
                     .arg(it->priority)
                     .arg(it->dlKbps)
                     .arg(it->ulKbps);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class StoredRulesTest : public QObject {
    Q_OBJECT

private slots:
    // From a store holding `before` rules to one holding `after`. Stopped
    // after any write (a kill while the registry is being written), the
    // store still holds rules whenever both sides have some; every element
    // and the size go in before the first removal; at the end the store
    // reads back exactly the new rules.
    void rewrite_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("fewer") << 5 << 2;
        QTest::newRow("more") << 2 << 5;
        QTest::newRow("as many, changed") << 3 << 3;
        QTest::newRow("none left") << 3 << 0;
        QTest::newRow("first rules") << 0 << 3;
    }
    void rewrite() {
        QFETCH(int, before);
        QFETCH(int, after);
        RecordingStore store;
        writeRules(store, someRules(before, 1));
        const QMap<QString, QVariant> old = store.data;
        store.writes.clear();
        const QMap<QString, AppRule> wanted = someRules(after, 2);
        writeRules(store, wanted);
        QCOMPARE(describe(readBack(store)), describe(wanted));

        bool sizeWritten = false, removed = false;
        RecordingStore partial;
        partial.data = old;
        for (const RecordingStore::Write &w : store.writes) {
            if (w.remove) {
                QVERIFY2(sizeWritten, qPrintable("removed before the new size: " + w.key));
                removed = true;
            } else {
                QVERIFY2(!removed, qPrintable("written after a removal: " + w.key));
                sizeWritten = sizeWritten || w.key == QLatin1String("rules/size");
            }
            partial.apply(w);
            if (before > 0 && after > 0)
                QVERIFY2(!readBack(partial).isEmpty(),
                         qPrintable("no rules after writing " + w.key));
        }
        QVERIFY(sizeWritten);
    }

    // Rules are read from the elements that exist, whatever size the store
    // claims; elements beyond the size, without a name, or not numbered are
    // not rules.
    void readOnlyWhatExists_data() {
        QTest::addColumn<QVariant>("size");
        QTest::addColumn<QStringList>("elements");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a huge size")
            << QVariant(2147483647) << QStringList{"1", "2"} << QStringList{"app-1", "app-2"};
        QTest::newRow("a gap") << QVariant(5) << QStringList{"1", "4"}
                               << QStringList{"app-1", "app-4"};
        QTest::newRow("beyond the size")
            << QVariant(1) << QStringList{"1", "2"} << QStringList{"app-1"};
        QTest::newRow("a negative size") << QVariant(-3) << QStringList{"1"} << QStringList{};
        QTest::newRow("no size") << QVariant() << QStringList{"1", "2"}
                                 << QStringList{"app-1", "app-2"};
        QTest::newRow("a size that is no number")
            << QVariant("2x") << QStringList{"1", "2"} << QStringList{"app-1", "app-2"};
        QTest::newRow("no number")
            << QVariant(3) << QStringList{"x", "0", "-1", "2"} << QStringList{"app-2"};
    }
    void readOnlyWhatExists() {
        QFETCH(QVariant, size);
        QFETCH(QStringList, elements);
        QFETCH(QStringList, expected);
        RecordingStore store;
        store.data[QStringLiteral("rules/size")] = size;
        for (const QString &e : elements) {
            store.data[QStringLiteral("rules/%1/app").arg(e)] = QStringLiteral("app-") + e;
            store.data[QStringLiteral("rules/%1/blocked").arg(e)] = true;
        }
        const QMap<QString, AppRule> rules = readBack(store);
        QStringList names = rules.keys();
        names.sort();
        QCOMPARE(names, expected);
        // The work follows the elements present, not the size.
        QVERIFY2(store.reads <= 1 + 7 * int(elements.size()),
                 qPrintable(QString::number(store.reads)));
    }
};

QTEST_GUILESS_MAIN(StoredRulesTest)
#include "test_stored_rules.moc"
