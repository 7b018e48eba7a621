// The station demo through a stand-in for the host simulator that passes
// bytes between its two stations and first hands the answering station a
// message that is no request: the demo prints it, answers nothing, and goes
// on to finish its exchange.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>
#include <vector>

#include "support/qt_app.h"

namespace tarvo {
namespace {

// Holds the demo's extra arguments and the bytes the relay writes to the second station as soon as
// it connects.
struct Case {
  std::vector<std::string> args;
  std::string unexpected;  // framed as the demo frames
};

TEST(StationDemo, AnswersRequestsAndSkipsAnythingElse) {
  testing::EnsureQtApp();
  const Case cases[] = {
      {{}, std::string("\x00\x05HELLO", 7)},
      {{"--length-form", "ascii", "--indicator", "4"}, "0005HELLO"},
      {{"--length-form", "bcd", "--indicator", "2"}, std::string("\x00\x02" "02", 4)},  // shorter than a code
  };
  for (const auto& c : cases) {
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> stations;
    // Each accepted socket is kept. Whatever one station sends is written to every other station,
    // so the relay joins the demo's two stations.
    QObject::connect(&relay, &QTcpServer::newConnection, [&] {
      while (QTcpSocket* s = relay.nextPendingConnection()) {
        stations.push_back(s);
        // This is written only when the count reaches two, so only the second connection receives
        // the unexpected message, and it arrives before any relayed bytes.
        if (stations.size() == 2) s->write(c.unexpected.data(), static_cast<qint64>(c.unexpected.size()));
        QObject::connect(s, &QTcpSocket::readyRead, [&stations, s] {
          const QByteArray bytes = s->readAll();
          for (QTcpSocket* other : stations) {
            if (other != s) other->write(bytes);
          }
        });
      }
    });
    QProcess demo;
    // The relay listened on port 0, so the demo is given the port the system chose.
    QStringList args{"--port", QString::number(relay.serverPort()), "--messages", "2"};
    for (const auto& a : c.args) args << QString::fromStdString(a);
    demo.start(QStringLiteral(TARVO_STATION_DEMO_PATH), args);
    ASSERT_TRUE(demo.waitForStarted());
    // The relay needs this thread's event loop, so events are pumped here rather than blocking in
    // waitForFinished. After 15 seconds the demo is killed and the case fails.
    QDeadlineTimer deadline(15000);
    while (demo.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (demo.state() != QProcess::NotRunning) {
      demo.kill();
      demo.waitForFinished();
      FAIL() << "the demo did not finish";
    }
    const std::string out = demo.readAllStandardOutput().toStdString();
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(demo.exitCode(), 0) << out << demo.readAllStandardError().toStdString();
    EXPECT_NE(out.find("station 2: not a request, not answered"), std::string::npos) << out;
    EXPECT_NE(out.find("station 1 received 29 bytes: 0210 AUTHORISATION RESPONSE 2"), std::string::npos) << out;
    // The sockets came from nextPendingConnection and are deleted here, before the relay goes out
    // of scope at the end of the iteration.
    for (QTcpSocket* s : stations) delete s;
  }
}

TEST(StationDemo, RefusesFramingItCannotDo) {
  testing::EnsureQtApp();
  QProcess demo;
  // Three ASCII digits gives the same text that CheckFramingSettings reports, and the process
  // exits with code 1.
  demo.start(QStringLiteral(TARVO_STATION_DEMO_PATH),
             {"--port", "4112", "--length-form", "ascii", "--indicator", "3"});
  ASSERT_TRUE(demo.waitForFinished(10000));
  EXPECT_EQ(demo.exitCode(), 1);
  EXPECT_EQ(demo.readAllStandardError().toStdString(),
            "Length indicator of 3 decimal digits is not supported (2, 4 or 6)\n");
}

}  // namespace
}  // namespace tarvo
