#include "AppSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAppSettings : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesDefaults();
    void values_data();
    void values();
    void numbers_data();
    void numbers();
};

void TestAppSettings::missingFileGivesDefaults()
{
    QTemporaryDir dir;
    const AppSettings s = AppSettings::load(dir.path());
    QCOMPARE(s.companyName, AppSettings().companyName);
    QCOMPARE(s.sqlServerOdbcDriver, QStringLiteral("FreeTDS"));
    QCOMPARE(s.developmentHost, QStringLiteral("localhost"));
    QVERIFY(s.customerServer.isEmpty());
    QVERIFY(s.customerUser.isEmpty());
    QVERIFY(s.customerPassword.isEmpty());
    QCOMPARE(s.minColumnWidth, 68);
    QCOMPARE(s.busyTimeoutSeconds, 5);
}

void TestAppSettings::values_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("server");
    QTest::newRow("instance") << QByteArray("Server=kundserver\\\\SQLEXPRESS") << "kundserver\\SQLEXPRESS";
    QTest::newRow("host and port unquoted") << QByteArray("Server=kundserver,1433") << "kundserver,1433";
    QTest::newRow("host and port quoted") << QByteArray("Server=\"kundserver,1433\"") << "kundserver,1433";
}

void TestAppSettings::values()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, server);
    QTemporaryDir dir;
    QFile f(dir.filePath(AppSettings::fileName()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Window]\nCaption=\"Plåt & Svets AB, Borås\"\n[CustomerProfile]\n" + line + "\nUser=planerare\n");
    f.close();
    const AppSettings s = AppSettings::load(dir.path());
    QCOMPARE(s.customerServer, server);
    QCOMPARE(s.customerUser, QStringLiteral("planerare"));
    QCOMPARE(s.companyName, QString::fromUtf8("Plåt & Svets AB, Borås"));
}

void TestAppSettings::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("minColumnWidth");
    QTest::addColumn<int>("busyTimeout");
    QTest::newRow("set") << QByteArray("[Board]\nMinColumnWidth=90\n[Database]\nBusyTimeout=12\n") << 90 << 12;
    QTest::newRow("zero wait allowed") << QByteArray("[Database]\nBusyTimeout=0\n") << 68 << 0;
    QTest::newRow("not numbers keep defaults") << QByteArray("[Board]\nMinColumnWidth=wide\n[Database]\nBusyTimeout=x\n") << 68 << 5;
    QTest::newRow("negative keeps defaults") << QByteArray("[Board]\nMinColumnWidth=-3\n[Database]\nBusyTimeout=-1\n") << 68 << 5;
}

void TestAppSettings::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, minColumnWidth);
    QFETCH(int, busyTimeout);
    QTemporaryDir dir;
    QFile f(dir.filePath(AppSettings::fileName()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const AppSettings s = AppSettings::load(dir.path());
    QCOMPARE(s.minColumnWidth, minColumnWidth);
    QCOMPARE(s.busyTimeoutSeconds, busyTimeout);
}

QTEST_APPLESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
