// SPDX-License-Identifier: GPL-3.0-or-later
// The camera source: a video file played like a live camera at its own frame
// rate, and the sources that cannot be opened.
#include "eyetrack/framesource.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <opencv2/videoio.hpp>

using namespace eyetrack;

class TestFrameSource : public QObject
{
    Q_OBJECT

    // A 10 fps video whose frame i is uniformly grey at level 12 * i.
    static QString writeNumberedVideo(const vektest::IsolatedEnvironment &env, int frames)
    {
        const QString path = env.filePath(QStringLiteral("numbered.avi"));
        cv::VideoWriter writer(
            path.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, cv::Size(64, 48));
        for (int i = 0; i < frames; ++i)
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(12 * i)));
        return path;
    }
    static int indexOf(const cv::Mat &frame) { return qRound(frame.at<cv::Vec3b>(24, 32)[0] / 12.0); }

private Q_SLOTS:
    void fileIsPlayedAtItsFrameRate();
    void fileSkipsFramesWhoseTimeHasPassed();
    void unpacedFileAndEndOfFile();
    void openFailures_data();
    void openFailures();
};

void TestFrameSource::fileIsPlayedAtItsFrameRate()
{
    vektest::IsolatedEnvironment env;
    FrameSource source;
    QVERIFY(source.open(writeNumberedVideo(env, 20)));
    QVERIFY(source.isFile());
    QCOMPARE(source.framesPerSecond(), 10.0);
    QElapsedTimer clock;
    clock.start();
    cv::Mat frame;
    for (int i = 0; i < 5; ++i) {
        QVERIFY(source.read(frame));
        QVERIFY(indexOf(frame) >= i);
    }
    // Frame 4 is due 400 ms after opening; a reader never gets it earlier.
    QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
}

void TestFrameSource::fileSkipsFramesWhoseTimeHasPassed()
{
    vektest::IsolatedEnvironment env;
    FrameSource source;
    QVERIFY(source.open(writeNumberedVideo(env, 20)));
    cv::Mat frame;
    QVERIFY(source.read(frame));
    QCOMPARE(indexOf(frame), 0);
    QThread::msleep(1000);
    // A reader that fell behind gets the frame of the present, as from a camera.
    QVERIFY(source.read(frame));
    QVERIFY2(indexOf(frame) >= 10, qPrintable(QString::number(indexOf(frame))));
}

void TestFrameSource::unpacedFileAndEndOfFile()
{
    vektest::IsolatedEnvironment env;
    FrameSource source;
    source.setPaced(false);
    QVERIFY(source.open(writeNumberedVideo(env, 8)));
    cv::Mat frame;
    for (int i = 0; i < 8; ++i) {
        QVERIFY(source.read(frame));
        QCOMPARE(indexOf(frame), i);
    }
    QVERIFY(!source.read(frame));
    QVERIFY(frame.empty());
    source.release();
    QVERIFY(!source.isOpened());
    QVERIFY(!source.read(frame));
}

void TestFrameSource::openFailures_data()
{
    // A source that cannot be opened says why, and logs nothing: the tracker
    // tries it again every few seconds and logs once.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("content"); // written to the file when not empty
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "absent.avi" << QByteArray() << "video file not found";
    QTest::newRow("not a video") << "notes.avi" << QByteArray("no frames here\n") << "cannot be read";
#ifdef Q_OS_LINUX
    QTest::newRow("absent device") << "63" << QByteArray() << "no device /dev/video63";
#endif
}

void TestFrameSource::openFailures()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    vektest::IsolatedEnvironment env;
    bool isDevice = false;
    source.toInt(&isDevice);
    if (!isDevice) {
        source = env.filePath(source);
        if (!content.isEmpty())
            vektest::writeFile(source, content);
    }
    FrameSource camera;
    QVERIFY(!camera.open(source));
    QVERIFY(!camera.isOpened());
    QVERIFY2(camera.errorString().contains(reason), qPrintable(camera.errorString()));
    cv::Mat frame;
    QVERIFY(!camera.read(frame));
    QVERIFY(frame.empty());
    QVERIFY(env.logLines().isEmpty());
}

QTEST_MAIN(TestFrameSource)
#include "tst_framesource.moc"
