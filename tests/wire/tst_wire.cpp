#include "AppError.h"
#include "Connection.h"
#include "DataFixture.h"
#include "Datamodule.h"
#include "RecordingMessageSink.h"
#include "TdsPeer.h"
#include "Termination.h"

#include <QTemporaryDir>
#include <QTest>

using TdsPeerTypes::Param;
using TdsPeerTypes::Request;

class TestWire : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void probe();

private:
    // A fixture database behind a fresh peer; the data module's connection
    // points at it.
    void startPeer(TdsPeer::Options options = {}, const QStringList &extra = {});
    QStringList params(bool mars = true) const;

    QTemporaryDir m_dir;
    QString m_path;
    int m_n = 0;
    std::unique_ptr<TdsPeer> m_peer;
    std::unique_ptr<RecordingMessageSink> m_sink;
    std::unique_ptr<Tdm> m_dm;
    QString m_password = QStringLiteral("Hemligt-7");
};

void TestWire::init()
{
    Termination::reset();
    m_sink = std::make_unique<RecordingMessageSink>();
}

void TestWire::cleanup()
{
    m_dm.reset();
    m_peer.reset();
    m_sink.reset();
}

void TestWire::startPeer(TdsPeer::Options options, const QStringList &extra)
{
    m_path = m_dir.filePath(QStringLiteral("wire%1.db").arg(++m_n));
    const QString error = DataFixture::createDatabase(m_path, DataFixture::contractSchema() + DataFixture::sampleRows() + extra);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    options.databasePath = m_path;
    if (options.password.isEmpty())
        options.password = m_password;
    options.lifetimeMs = 60000;
    m_peer = std::make_unique<TdsPeer>(options);
    QString failure;
    QVERIFY2(m_peer->start(&failure), qPrintable(failure));
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
}

QStringList TestWire::params(bool mars) const
{
    return {QStringLiteral("DriverID=MSSQL"), QStringLiteral("Server=127.0.0.1"), QStringLiteral("Database=Tavik"),
            QStringLiteral("OSAuthent=No"), QStringLiteral("User_Name=planner"), QStringLiteral("Password=") + m_password,
            QStringLiteral("MARS=") + (mars ? "yes" : "no"), QStringLiteral("LoginTimeout=5"),
            QStringLiteral("ODBCAdvanced=PORT=%1").arg(m_peer->port())};
}

void TestWire::probe()
{
    startPeer();
    m_dm->FDConnection1->Params = params(true);
    m_dm->FDConnection1->open();
    try {
    m_dm->qryPlanering->open();
    m_dm->qryVecka->open();
    m_dm->spResourceDatasource->open();
    } catch (const AppError &e) { qDebug() << e.message(); }
    qDebug() << m_dm->qryPlanering->recordCount() << m_dm->qryVecka->recordCount() << m_dm->spResourceDatasource->recordCount();
    for (const Request &r : m_peer->requests()) {
        QStringList ps;
        for (const Param &p : r.rpcParams)
            ps << QStringLiteral("%1 %2=%3").arg(p.name, p.type, p.value.toString().left(40));
        qDebug().noquote() << r.message << r.session << r.kind << r.procedure << r.text.simplified().left(60) << ps << r.rowCount << r.error;
    }
    QVERIFY(m_sink->messages.isEmpty());
}

QTEST_MAIN(TestWire)
#include "tst_wire.moc"
