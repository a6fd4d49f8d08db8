// SPDX-License-Identifier: GPL-3.0-or-later
// Classification rules of the eye tracker: majorities, eye assignment, template
// matching, the frame direction, the two windows and the signal dispatch.
#include "eyetrack/eyeevents.h"
#include "eyetrack/eyes.h"
#include "eyetrack/templatematch.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace eyetrack;

Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(cv::Mat)

namespace {
// Every signal of the callback, in the order emitted: "top", "right",
// "bottom", "left", "unknown" for the looks, "blink", "help+"/"help-",
// "problem+"/"problem-", "nocamera", "back".
struct EventLog
{
    explicit EventLog(EyeEvents *cb)
    {
        static const char *const looks[] = { "", "top", "right", "bottom", "left", "unknown" };
        QObject::connect(cb, &EyeEvents::looked, cb, [this](Direction d) {
            events << QString::fromLatin1(d >= TOP && d <= UNKNOWN ? looks[d] : "look?");
        });
        QObject::connect(cb, &EyeEvents::blinked, cb, [this] { events << QStringLiteral("blink"); });
        QObject::connect(cb, &EyeEvents::calibrating, cb,
            [this](bool on) { events << QString::fromLatin1(on ? "help+" : "help-"); });
        QObject::connect(cb, &EyeEvents::eyesProblem, cb,
            [this](bool on) { events << QString::fromLatin1(on ? "problem+" : "problem-"); });
        QObject::connect(cb, &EyeEvents::cameraMissing, cb, [this] { events << QStringLiteral("nocamera"); });
        QObject::connect(cb, &EyeEvents::cameraBack, cb, [this] { events << QStringLiteral("back"); });
    }
    int count(const char *event) const { return int(events.count(QLatin1String(event))); }
    QStringList looks() const
    {
        QStringList out;
        for (const QString &e : events)
            if (e != QLatin1String("blink"))
                out << e;
        return out;
    }
    QStringList events;
};

// A grey image whose pixels encode their position, so that any view into it
// tells where it was cut.
cv::Mat positionedImage(int w, int h)
{
    cv::Mat m(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<uchar>(y, x) = static_cast<uchar>((x * 7 + y * 13) % 251);
    return m;
}

// Offset of a view inside its parent image.
cv::Point originOf(const cv::Mat &view)
{
    cv::Size whole;
    cv::Point offset;
    view.locateROI(whole, offset);
    return offset;
}

cv::Mat texture(int w, int h, int seed)
{
    cv::Mat m(h, w, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// A smooth grey scene, as eyes are: neighbouring places score close to each
// other, so a wrong place or a rounding slip shows.
const cv::Mat &scene()
{
    static const cv::Mat smooth = [] {
        cv::Mat m;
        cv::GaussianBlur(texture(220, 220, 11), m, cv::Size(0, 0), 4.0);
        cv::normalize(m, m, 0, 255, cv::NORM_MINMAX);
        return m;
    }();
    return smooth;
}

cv::Mat sceneAt(int x, int y, int w, int h)
{
    return scene()(cv::Rect(x, y, w, h));
}

// The library's own answer, which the tracker's matching must give.
double libraryBestCorrelation(const cv::Mat &image, const cv::Mat &templ)
{
    cv::Mat result;
    cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(result, nullptr, &best);
    return best;
}

EyeImage eye(const cv::Mat &image, Direction d = UNKNOWN, double score = 0.0)
{
    EyeImage e;
    e.image = image;
    e.direction = d;
    e.score = score;
    return e;
}
} // namespace

class TestEyeClassification : public QObject
{
    Q_OBJECT

    // Per-user data (the calibration's templates) stays out of the real home.
    QTemporaryDir dataHome;

    qint64 now = 0;
    ElapsedClock::TimeSource fakeClock()
    {
        return [this] { return now; };
    }

private Q_SLOTS:
    void initTestCase();
    void mostFrequent_data();
    void mostFrequent();
    void mostFrequentOfEnums();
    void extractEyes_data();
    void extractEyes();
    void matchSizes_data();
    void matchSizes();
    void matchKeepsEarlierTemplateOnEqualScore();
    void bestCorrelationIsTheLibrarys_data();
    void bestCorrelationIsTheLibrarys();
    void frameDirection_data();
    void frameDirection();
    void blinkState_data();
    void blinkState();
    void blinkWindow_data();
    void blinkWindow();
    void directionWindow_data();
    void directionWindow();
    void processWithoutTemplatesReportsUnknownOnce();
    void dispatch_data();
    void dispatch();
    void templatesReadFromUserFolderFirst();
    void trainWritesBothFilesOnlyWithTwoEyes();
};

void TestEyeClassification::initTestCase()
{
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
}

void TestEyeClassification::mostFrequent_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("countOfFirst");

    QTest::newRow("empty gives zero") << QList<int> {} << 0 << 0;
    QTest::newRow("single") << QList<int> { 3 } << 3 << 1;
    QTest::newRow("clear majority late") << QList<int> { 1, 4, 4 } << 4 << 1;
    QTest::newRow("tie goes to oldest first occurrence") << QList<int> { 1, 4, 4, 1 } << 1 << 2;
    QTest::newRow("tie, oldest is the later-repeated value") << QList<int> { 4, 1, 1, 4 } << 4 << 2;
    QTest::newRow("three-way tie") << QList<int> { 2, 3, 5, 5, 3, 2 } << 2 << 2;
    QTest::newRow("majority not first") << QList<int> { 2, 3, 3, 2, 3 } << 3 << 2;
}

void TestEyeClassification::mostFrequent()
{
    QFETCH(QList<int>, values);
    QFETCH(int, expected);
    QFETCH(int, countOfFirst);
    History<int> d;
    for (int v : values)
        d.append(v);
    QCOMPARE(d.mostFrequent(), expected);
    QCOMPARE(d.count(values.isEmpty() ? 0 : values.first()), countOfFirst);
}

void TestEyeClassification::mostFrequentOfEnums()
{
    History<Direction> dirs;
    for (Direction d : { TOP, LEFT, LEFT, TOP })
        dirs.append(d);
    QCOMPARE(dirs.mostFrequent(), TOP);
    dirs.append(LEFT);
    QCOMPARE(dirs.mostFrequent(), LEFT);

    History<bool> found;
    for (bool b : { false, true, true, false })
        found.append(b);
    QCOMPARE(found.mostFrequent(), false);
    found.clear();
    QCOMPARE(found.size(), size_t(0));
}

void TestEyeClassification::extractEyes_data()
{
    // Face of 100 x 80; a rectangle is given as x, y, w, h.
    QTest::addColumn<QList<int>>("rects");
    QTest::addColumn<QPoint>("left"); // origin of leftEye in the face, (-1,-1) when empty
    QTest::addColumn<QPoint>("right");

    const QPoint none(-1, -1);
    QTest::newRow("none") << QList<int> {} << none << none;
    QTest::newRow("two, first further left")
        << QList<int> { 10, 20, 30, 20, 60, 22, 30, 20 } << QPoint(60, 22) << QPoint(10, 20);
    QTest::newRow("two, first further right")
        << QList<int> { 60, 22, 30, 20, 10, 20, 30, 20 } << QPoint(60, 22) << QPoint(10, 20);
    QTest::newRow("two, same x: first is left")
        << QList<int> { 40, 5, 20, 20, 40, 50, 20, 20 } << QPoint(40, 5) << QPoint(40, 50);
    QTest::newRow("one, past half width") << QList<int> { 51, 10, 20, 20 } << QPoint(51, 10) << none;
    QTest::newRow("one, exactly at half width") << QList<int> { 50, 10, 20, 20 } << none << QPoint(50, 10);
    QTest::newRow("one, left half") << QList<int> { 5, 10, 20, 20 } << none << QPoint(5, 10);
    QTest::newRow("three: only the first two")
        << QList<int> { 10, 20, 20, 20, 70, 20, 20, 20, 40, 50, 20, 20 } << QPoint(70, 20) << QPoint(10, 20);
}

void TestEyeClassification::extractEyes()
{
    QFETCH(QList<int>, rects);
    QFETCH(QPoint, left);
    QFETCH(QPoint, right);

    vektest::IsolatedEnvironment env;
    EyeEvents cb;
    Eyes eyes(&cb, env.path());
    const cv::Mat grey = positionedImage(300, 200);
    const cv::Mat face = grey(cv::Rect(50, 40, 100, 80));
    std::vector<cv::Rect> r;
    for (int i = 0; i + 3 < rects.size(); i += 4)
        r.emplace_back(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    // The real search never returns more than two, but the assignment must not
    // depend on that.
    eyes.leftEye.image = grey; // stale images must go
    eyes.rightEye.image = grey;
    eyes.extractEyes(face, r);

    auto check = [&](const EyeImage &e, const QPoint &expected) {
        if (expected == QPoint(-1, -1)) {
            QVERIFY(!e.present());
            QVERIFY(e.image.data == nullptr);
            return;
        }
        QVERIFY(e.present());
        const cv::Point o = originOf(e.image);
        QCOMPARE(QPoint(o.x - 50, o.y - 40), expected);
        // A view, not a copy.
        QCOMPARE(e.image.datastart, grey.datastart);
    };
    check(eyes.leftEye, left);
    check(eyes.rightEye, right);
}

void TestEyeClassification::matchSizes_data()
{
    QTest::addColumn<QSize>("current");
    QTest::addColumn<QSize>("templ");
    QTest::addColumn<bool>("scores");

    // Both images are top-left crops of one texture, so the smaller one is found
    // in the larger one whichever plays the template.
    QTest::newRow("same size") << QSize(40, 30) << QSize(40, 30) << true;
    QTest::newRow("template smaller in both") << QSize(40, 30) << QSize(30, 20) << true;
    QTest::newRow("template larger in both: roles swap") << QSize(30, 20) << QSize(40, 30) << true;
    QTest::newRow("template larger in one, equal in other") << QSize(30, 30) << QSize(40, 30) << true;
    QTest::newRow("larger in one, smaller in other: error") << QSize(40, 20) << QSize(30, 30) << false;
    QTest::newRow("empty template") << QSize(40, 30) << QSize(0, 0) << false;
    QTest::newRow("empty current") << QSize(0, 0) << QSize(20, 20) << false;
}

void TestEyeClassification::matchSizes()
{
    QFETCH(QSize, current);
    QFETCH(QSize, templ);
    QFETCH(bool, scores);

    const cv::Mat big = texture(60, 60, 7);
    EyeImage cur;
    if (!current.isEmpty())
        cur.image = big(cv::Rect(0, 0, current.width(), current.height()));
    EyeImage t;
    t.direction = BOTTOM;
    if (!templ.isEmpty())
        t.image = big(cv::Rect(0, 0, templ.width(), templ.height()));
    Eyes::match(cur, t);
    if (scores) {
        QCOMPARE(cur.direction, BOTTOM);
        QVERIFY2(cur.score > 0.99, qPrintable(QString::number(cur.score)));
    } else {
        QCOMPARE(cur.direction, UNKNOWN);
        QCOMPARE(cur.score, 0.0);
    }
}

void TestEyeClassification::matchKeepsEarlierTemplateOnEqualScore()
{
    const cv::Mat img = texture(30, 30, 3);
    EyeImage cur = eye(img);
    Eyes::match(cur, eye(img, RIGHT));
    Eyes::match(cur, eye(img.clone(), LEFT)); // same score: no change
    QCOMPARE(cur.direction, RIGHT);
    // A worse template does not replace a better one; a negative best never wins.
    EyeImage fresh = eye(img);
    cv::Mat inverted = 255 - img;
    Eyes::match(fresh, eye(inverted, TOP));
    QCOMPARE(fresh.direction, UNKNOWN);
    QCOMPARE(fresh.score, 0.0);
}

void TestEyeClassification::bestCorrelationIsTheLibrarys_data()
{
    QTest::addColumn<cv::Mat>("image");
    QTest::addColumn<cv::Mat>("templ");
    // The library's own way (many places, other pixel types) gives its very
    // result; the exact sums differ from its transforms by rounding only.
    QTest::addColumn<bool>("identical");

    const cv::Mat flat(60, 60, CV_8UC1, cv::Scalar(90));
    cv::Mat halfFlat = sceneAt(0, 0, 60, 60).clone();
    halfFlat(cv::Rect(0, 0, 30, 60)).setTo(cv::Scalar(200));
    cv::Mat floats;
    sceneAt(0, 0, 50, 50).convertTo(floats, CV_32F);
    cv::Mat floatTempl;
    sceneAt(4, 2, 40, 40).convertTo(floatTempl, CV_32F);

    QTest::newRow("same size, same place") << sceneAt(10, 10, 84, 84) << sceneAt(10, 10, 84, 84) << false;
    QTest::newRow("same size, two pixels apart")
        << sceneAt(10, 10, 84, 84) << sceneAt(12, 11, 84, 84) << false;
    QTest::newRow("eye and a smaller template")
        << sceneAt(20, 20, 90, 90) << sceneAt(23, 25, 84, 84) << false;
    QTest::newRow("eye and a larger template: roles swap")
        << sceneAt(23, 25, 76, 76) << sceneAt(20, 20, 99, 99) << false;
    QTest::newRow("larger in one dimension only") << sceneAt(5, 5, 30, 30) << sceneAt(0, 5, 40, 30) << false;
    QTest::newRow("rows not a multiple of the vector width")
        << sceneAt(40, 30, 37, 29) << sceneAt(41, 33, 33, 23) << false;
    QTest::newRow("noise: low and negative scores") << texture(60, 60, 1) << texture(55, 55, 2) << false;
    QTest::newRow("flat template scores 1") << sceneAt(0, 0, 60, 60) << flat(cv::Rect(0, 0, 50, 50)) << false;
    QTest::newRow("flat image: every place scores 0") << flat << sceneAt(0, 0, 50, 50) << false;
    QTest::newRow("half flat image") << halfFlat << sceneAt(2, 3, 50, 50) << false;
    QTest::newRow("inverted: the best is below 0")
        << cv::Mat(255 - sceneAt(0, 0, 40, 40)) << sceneAt(0, 0, 40, 40) << false;
    QTest::newRow("many places: the library's way")
        << sceneAt(0, 0, 200, 200) << sceneAt(60, 70, 40, 40) << true;
    QTest::newRow("float pixels: the library's way") << floats << floatTempl << true;
}

void TestEyeClassification::bestCorrelationIsTheLibrarys()
{
    QFETCH(cv::Mat, image);
    QFETCH(cv::Mat, templ);
    QFETCH(bool, identical);

    const double expected = libraryBestCorrelation(image, templ);
    const double best = bestCorrelation(image, templ);
    if (identical)
        QCOMPARE(best, expected);
    else
        QVERIFY2(std::abs(best - expected) <= 1e-5,
            qPrintable(QStringLiteral("%1 instead of %2").arg(best, 0, 'g', 10).arg(expected, 0, 'g', 10)));
    // Whichever plays the template, the answer is the same.
    QCOMPARE(bestCorrelation(templ, image), best);
    // Neither fitting inside the other is the library's error, as before.
    QVERIFY_THROWS_EXCEPTION(
        cv::Exception, bestCorrelation(image.rowRange(0, image.rows / 2), image.colRange(0, image.cols / 2)));
}

void TestEyeClassification::frameDirection_data()
{
    QTest::addColumn<int>("leftDir");
    QTest::addColumn<double>("leftScore");
    QTest::addColumn<int>("rightDir");
    QTest::addColumn<double>("rightScore");
    QTest::addColumn<int>("expected");

    QTest::newRow("agree regardless of scores") << int(LEFT) << 0.3 << int(LEFT) << 0.9 << int(LEFT);
    QTest::newRow("left scores higher") << int(TOP) << 0.9 << int(LEFT) << 0.8 << int(TOP);
    QTest::newRow("right scores higher") << int(TOP) << 0.7 << int(BOTTOM) << 0.8 << int(BOTTOM);
    QTest::newRow("equal scores: right eye") << int(TOP) << 0.8 << int(LEFT) << 0.8 << int(LEFT);
    QTest::newRow("closed left eye") << int(UNKNOWN) << 0.0 << int(RIGHT) << 0.6 << int(RIGHT);
    QTest::newRow("both unknown") << int(UNKNOWN) << 0.0 << int(UNKNOWN) << 0.0 << int(UNKNOWN);
}

void TestEyeClassification::frameDirection()
{
    QFETCH(int, leftDir);
    QFETCH(double, leftScore);
    QFETCH(int, rightDir);
    QFETCH(double, rightScore);
    QFETCH(int, expected);
    const EyeImage l = eye(cv::Mat(), Direction(leftDir), leftScore);
    const EyeImage r = eye(cv::Mat(), Direction(rightDir), rightScore);
    QCOMPARE(int(Eyes::frameDirection(l, r)), expected);
}

void TestEyeClassification::blinkState_data()
{
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("expected");
    QTest::newRow("both") << true << true << int(BLINK_NONE);
    QTest::newRow("left missing") << false << true << int(BLINK_LEFT);
    QTest::newRow("right missing") << true << false << int(BLINK_RIGHT);
    QTest::newRow("both missing") << false << false << int(BLINK_DOUBLE);
}

void TestEyeClassification::blinkState()
{
    QFETCH(bool, left);
    QFETCH(bool, right);
    QFETCH(int, expected);
    const cv::Mat img = texture(10, 10, 1);
    QCOMPARE(int(Eyes::blinkState(eye(left ? img : cv::Mat()), eye(right ? img : cv::Mat()))), expected);
}

void TestEyeClassification::blinkWindow_data()
{
    // Frames as (time in ms since the window opened, state); the counts of
    // blinks announced after each frame.
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QList<int>>("doubles");
    // Windows closed on an open-eye majority (the end of a closure) in all.
    QTest::addColumn<int>("opens");

    QTest::newRow("exactly 500 ms does not close")
        << QList<int> { 0, 250, 500 } << QList<int> { BLINK_DOUBLE, BLINK_DOUBLE, BLINK_DOUBLE }
        << QList<int> { 0, 0, 0 } << 0;
    QTest::newRow("closes after 500 ms on a blink majority")
        << QList<int> { 0, 250, 501 } << QList<int> { BLINK_DOUBLE, BLINK_NONE, BLINK_DOUBLE }
        << QList<int> { 0, 0, 1 } << 0;
    QTest::newRow("one-eye majority still gives a double blink")
        << QList<int> { 100, 200, 501 } << QList<int> { BLINK_LEFT, BLINK_LEFT, BLINK_NONE }
        << QList<int> { 0, 0, 1 } << 0;
    QTest::newRow("open-eye majority gives nothing")
        << QList<int> { 100, 200, 501 } << QList<int> { BLINK_NONE, BLINK_DOUBLE, BLINK_NONE }
        << QList<int> { 0, 0, 0 } << 1;
    QTest::newRow("tie: oldest state wins")
        << QList<int> { 100, 200, 300, 501 }
        << QList<int> { BLINK_RIGHT, BLINK_NONE, BLINK_NONE, BLINK_RIGHT } << QList<int> { 0, 0, 0, 1 } << 0;
    QTest::newRow("every blink window emits; the next window starts at the close")
        << QList<int> { 501, 900, 1001, 1002 }
        << QList<int> { BLINK_DOUBLE, BLINK_DOUBLE, BLINK_DOUBLE, BLINK_DOUBLE } << QList<int> { 1, 1, 1, 2 }
        << 0;
}

void TestEyeClassification::blinkWindow()
{
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, doubles);
    QFETCH(int, opens);
    vektest::IsolatedEnvironment env;
    EyeEvents cb;
    now = 1000;
    Eyes eyes(&cb, env.path(), fakeClock());
    EventLog log(&cb);
    int opened = 0;
    connect(&cb, &EyeEvents::opened, &cb, [&opened] { ++opened; });
    for (int i = 0; i < times.size(); ++i) {
        now = 1000 + times[i];
        eyes.blinkStep(EyesBlink(states[i]));
        QCOMPARE(log.count("blink"), doubles[i]);
    }
    QCOMPARE(log.events.size(), log.count("blink")); // nothing but blinks
    QCOMPARE(opened, opens);
}

void TestEyeClassification::directionWindow_data()
{
    QTest::addColumn<int>("last"); // lastDirection before the frames
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("dirs");
    // The look announced after each frame, "" for none.
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<int>("lastAfter");

    QTest::newRow("300 ms exactly does not close")
        << int(UNKNOWN) << QList<int> { 0, 300 } << QList<int> { LEFT, LEFT } << QStringList { "", "" }
        << int(UNKNOWN);
    QTest::newRow("majority of three frames")
        << int(UNKNOWN) << QList<int> { 100, 200, 301 } << QList<int> { TOP, LEFT, LEFT }
        << QStringList { "", "", "left" } << int(LEFT);
    QTest::newRow("tie of four frames: first wins")
        << int(UNKNOWN) << QList<int> { 100, 200, 250, 301 } << QList<int> { TOP, LEFT, LEFT, TOP }
        << QStringList { "", "", "", "top" } << int(TOP);
    QTest::newRow("same as last: nothing")
        << int(RIGHT) << QList<int> { 100, 301 } << QList<int> { RIGHT, RIGHT } << QStringList { "", "" }
        << int(RIGHT);
    QTest::newRow("holding a look reports it once, neutral gaze lets it through again")
        << int(UNKNOWN) << QList<int> { 301, 602, 903, 1204 }
        << QList<int> { BOTTOM, BOTTOM, UNKNOWN, BOTTOM } << QStringList { "bottom", "", "unknown", "bottom" }
        << int(BOTTOM);
}

void TestEyeClassification::directionWindow()
{
    QFETCH(int, last);
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, dirs);
    QFETCH(QStringList, emitted);
    QFETCH(int, lastAfter);
    vektest::IsolatedEnvironment env;
    EyeEvents cb;
    now = 5000;
    Eyes eyes(&cb, env.path(), fakeClock());
    Eyes::setLastDirection(Direction(last));
    EventLog log(&cb);
    for (int i = 0; i < times.size(); ++i) {
        const qsizetype before = log.events.size();
        now = 5000 + times[i];
        eyes.directionStep(Direction(dirs[i]));
        QVERIFY2(log.events.size() - before <= 1, "two signals for one frame");
        QCOMPARE(log.events.size() > before ? log.events.last() : QString(), emitted[i]);
    }
    QCOMPARE(int(Eyes::lastDirection()), lastAfter);
    Eyes::setLastDirection(UNKNOWN);
}

void TestEyeClassification::processWithoutTemplatesReportsUnknownOnce()
{
    // No template anywhere: every frame is UNKNOWN; a direction left over from
    // an earlier activation gives one neutral look, then nothing.
    vektest::IsolatedEnvironment env;
    QDir(Eyes::userTemplateFolder()).removeRecursively();
    EyeEvents cb;
    now = 0;
    Eyes eyes(&cb, env.path(), fakeClock());
    QVERIFY(eyes.leftTemplates.isEmpty());
    Eyes::setLastDirection(LEFT);
    EventLog log(&cb);
    const cv::Mat face = texture(120, 100, 9);
    eyes.eyeDetector().setImage(face);
    for (int i = 1; i <= 10; ++i) {
        now = i * 200;
        eyes.process();
    }
    // Looks: a single neutral one; blinks: every window of empty eyes.
    QCOMPARE(log.looks(), QStringList { "unknown" });
    QVERIFY(log.count("blink") >= 3);
    QCOMPARE(Eyes::lastDirection(), UNKNOWN);
}

void TestEyeClassification::dispatch_data()
{
    QTest::addColumn<bool>("look");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("look top") << true << int(TOP) << QStringList { "top" };
    QTest::newRow("look right") << true << int(RIGHT) << QStringList { "right" };
    QTest::newRow("look bottom") << true << int(BOTTOM) << QStringList { "bottom" };
    QTest::newRow("look left") << true << int(LEFT) << QStringList { "left" };
    QTest::newRow("look unknown") << true << int(UNKNOWN) << QStringList { "unknown" };
    QTest::newRow("look 6 (end of calibration)") << true << 6 << QStringList();
    QTest::newRow("look 0") << true << 0 << QStringList();
    // One closed eye is no command: nothing is announced for it.
    QTest::newRow("blink left") << false << int(BLINK_LEFT) << QStringList();
    QTest::newRow("blink right") << false << int(BLINK_RIGHT) << QStringList();
    QTest::newRow("blink double") << false << int(BLINK_DOUBLE) << QStringList { "blink" };
    QTest::newRow("blink none") << false << int(BLINK_NONE) << QStringList();
}

void TestEyeClassification::dispatch()
{
    QFETCH(bool, look);
    QFETCH(int, value);
    QFETCH(QStringList, events);
    EyeEvents cb;
    EventLog log(&cb);
    if (look)
        cb.emitLook(value);
    else
        cb.emitBlink(value);
    QCOMPARE(log.events, events);
}

void TestEyeClassification::templatesReadFromUserFolderFirst()
{
    vektest::IsolatedEnvironment env;
    const QString user = Eyes::userTemplateFolder();
    QDir(user).removeRecursively();
    const QString data = env.path() + QStringLiteral("/resources/eyes_lookat/");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(user));
    // The data tree holds a complete set of 20 x 20 images, the user folder a
    // complete set of 30 x 30 images.
    auto writeSet = [](const QString &folder, int size, int upTo, bool skipRight3 = false) {
        for (int n = 1; n <= upTo; ++n) {
            const cv::Mat img = texture(size, size, n);
            QVERIFY(cv::imwrite((folder + QStringLiteral("LEFTEYE_%1.png").arg(n)).toStdString(), img));
            if (!(skipRight3 && n == 3))
                QVERIFY(cv::imwrite((folder + QStringLiteral("RIGHTEYE_%1.png").arg(n)).toStdString(), img));
        }
    };
    writeSet(data, 20, 5);
    writeSet(user, 30, 5);
    EyeEvents cb;
    {
        Eyes eyes(&cb, env.path());
        QVERIFY(eyes.loadTemplates());
        QCOMPARE(eyes.leftTemplates.size(), 5);
        QCOMPARE(eyes.leftTemplates[0].image.cols, 30);
        for (int n = 0; n < 5; ++n) {
            QCOMPARE(int(eyes.leftTemplates[n].direction), n + 1);
            QCOMPARE(int(eyes.rightTemplates[n].direction), n + 1);
            QCOMPARE(eyes.rightTemplates[n].image.channels(), 1);
        }
    }
    // An incomplete user set (right eye of direction 3 missing) falls back to
    // the complete set of the data tree.
    QVERIFY(QFile::remove(user + QStringLiteral("RIGHTEYE_3.png")));
    {
        Eyes eyes(&cb, env.path());
        QVERIFY(eyes.loadTemplates());
        QCOMPARE(eyes.leftTemplates[0].image.cols, 20);
    }
    // Both incomplete: false, and the pairs before the gap are kept.
    QVERIFY(QFile::remove(data + QStringLiteral("LEFTEYE_2.png")));
    {
        Eyes eyes(&cb, env.path());
        QVERIFY(!eyes.loadTemplates());
        QCOMPARE(eyes.leftTemplates.size(), 2);
        QCOMPARE(eyes.rightTemplates.size(), 2);
        QCOMPARE(eyes.leftTemplates[0].image.cols, 30);
    }
    QDir(user).removeRecursively();
}

void TestEyeClassification::trainWritesBothFilesOnlyWithTwoEyes()
{
    vektest::IsolatedEnvironment env;
    const QString user = Eyes::userTemplateFolder();
    QDir(user).removeRecursively();
    EyeEvents cb;
    Eyes eyes(&cb, env.path());
    // Without an eye search that found two eyes nothing is written.
    QVERIFY(!eyes.train(LEFT));
    QVERIFY(!QFile::exists(user + QStringLiteral("LEFTEYE_4.png")));
    QVERIFY(eyes.leftTemplates.isEmpty());
    QDir(user).removeRecursively();
}

QTEST_MAIN(TestEyeClassification)
#include "tst_eyeclassification.moc"
