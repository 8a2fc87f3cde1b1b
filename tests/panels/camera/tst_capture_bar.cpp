/*
 * Drives the capture bar against a RecordingCamera whose log keeps each call and the time it was
 * made, with the hub singleton carrying the answers the settings panel would send. init builds a
 * fresh environment, camera and bar for each test, and cleanup tears them down in reverse so the
 * bar never outlives the camera the hub points at. Tests press the bar's buttons by object name
 * and feed settings through INI files. They then check the camera's log, the stored counters, the
 * hub's video state and the boxes caught by ModalAnswerer. Recording is an exchange: a resolution
 * request, an answer through changeFenBianLv1080pFinish, and after stopping a give-back signal
 * with its own answer.
 */
#include "PanelTestKit.h"
#include "app/hub/MessagePassing.h"
#include "panels/camera/CameraForm.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The capture bar against a recording camera; the general settings panel's
// answers are sent by hand.
class TestCaptureBar : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<RecordingCamera> cam;
    std::unique_ptr<CameraForm> bar;
    // The hub is process-wide, so the camera and video state set on it outlive a test unless
    // cleanup resets them.
    MessagePassing* hub = MessagePassing::instance();

    // findChild gives null for an unknown name, so a misspelt button crashes at the click instead
    // of failing the test.
    QToolButton* button(const char* name) { return bar->findChild<QToolButton*>(name); }
    QString videoDir() { return env->file("Export/Video"); }
    // Only the given keys are written; other keys already in the file stay. The QSettings is
    // destroyed on return, which writes the file before the bar reads it.
    static void setIni(const char* file, const QVariantMap& values) {
        QSettings s(file, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            s.setValue(it.key(), it.value());
    }

private slots:
    void init() {
        env = std::make_unique<TestEnv>();
        // The export folders must exist before the bar is built and before any test writes into
        // them.
        QDir().mkpath(videoDir());
        QDir().mkpath(env->file("Export/Image"));
        cam = std::make_unique<RecordingCamera>();
        hub->setCurCamera(cam.get());
        hub->setLanguage(1);
        bar = std::make_unique<CameraForm>();
        // Reports 1 TiB (1 << 40 bytes) free, so the disk check passes unless a test installs its
        // own query.
        CameraForm::freeSpaceQuery = [](const QString&) { return qint64(1) << 40; };
    }
    // The bar goes first, then the hub is cleared, and only then is the camera it pointed at
    // freed.
    void cleanup() {
        bar.reset();
        hub->setVideoState(false);
        hub->setCurCamera(nullptr);
        cam.reset();
        env.reset();
    }

    void snapPassesStoredSettings_data() {
        QTest::addColumn<QVariantMap>("ini");
        QTest::addColumn<QString>("type");
        // The tail of the snapImage argument after the image folder.
        QTest::addColumn<QString>("expected"); // after the folder
        QTest::addColumn<int>("storedIndex");
        QTest::newRow("sequence, all options")
            << QVariantMap{{"isAutoDate", false}, {"autoNameBegin", "A"}, {"autoNameIndex", 41},
                           {"isSnapPC", false},   {"isAutoName", false},  {"isTimeSign", true},
                           {"timeColorIndex", 2}, {"timePosIndex", 3},    {"imgSize", 2}}
            << "png"
            << "/A_00042,1,0,1,#00ff00,3,2)" << 42;
        // The digits here are the same as in the default rows below, so out-of-range stored
        // indices fall back to defaults; 90000 is past the run, so numbering restarts at 1.
        QTest::newRow("wrap, out-of-range values use defaults") << QVariantMap{{"isAutoDate", false},
                                                                               {"autoNameIndex", 90000},
                                                                               {"timeColorIndex", 99},
                                                                               {"timePosIndex", 7},
                                                                               {"imgSize", 5}}
                                                                << "jpg"
                                                                << "/img_00001,0,1,0,#ff0000,0,1)" << 1;
        // The counter runs up to 90000 itself, then starts again at 1.
        QTest::newRow("last number of the run")
            << QVariantMap{{"isAutoDate", false}, {"autoNameIndex", 89999}} << "jpg"
            << "/img_90000,0,1,0,#ff0000,0,1)" << 90000;
        // Any stored counter outside the run, above or below, restarts at 1.
        QTest::newRow("stored above the run")
            << QVariantMap{{"isAutoDate", false}, {"autoNameIndex", 123456}} << "jpg"
            << "/img_00001,0,1,0,#ff0000,0,1)" << 1;
        QTest::newRow("stored below the run")
            << QVariantMap{{"isAutoDate", false}, {"autoNameIndex", -3}} << "jpg"
            << "/img_00001,0,1,0,#ff0000,0,1)" << 1;
        // Counter 41 gives img_00042, but img_00042.tiff is made on disk by the test, so the bar
        // moves to img_00042_001.
        QTest::newRow("name taken on disk")
            << QVariantMap{{"isAutoDate", false}, {"autoNameIndex", 41}} << "tiff"
            << "/img_00042_001,0,1,0,#ff0000,0,1)" << 42;
    }
    void snapPassesStoredSettings() {
        QFETCH(QVariantMap, ini);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        setIni("./CameraSet.ini", ini);
        hub->imgType = type;
        // Made for every row; only the tiff row's name meets it.
        QFile(env->file("Export/Image/img_00042.tiff")).open(QIODevice::WriteOnly);
        button("btnCamera")->click();
        QCOMPARE(cam->log.calls, QStringList{"snapImage(" + env->file("Export/Image") + expected});
        // The stored counter becomes the number just used, for example 41 stored, 42 used and
        // saved.
        QTEST(QSettings("./CameraSet.ini", QSettings::IniFormat).value("autoNameIndex").toInt(),
              "storedIndex");
        // Busy until the saver reports: Ctrl+Q meanwhile does nothing.
        emit hub->snapCtrlQSIGNAL();
        // Still only the first snapshot: the Ctrl+Q during the busy state was ignored.
        QCOMPARE(cam->log.calls.size(), 1);
        // The saver's report ends the busy state and enables the button again.
        hub->removeIconCamera();
        QVERIFY(button("btnCamera")->isEnabled());
    }

    // A still picture opened for editing: the snapshot button (and Ctrl+Q)
    // takes no picture until the live view is back.
    void snapshotButtonWhileAStillPictureIsEdited() {
        emit hub->setEditImageSIGNAL("still.jpg");
        QVERIFY(!button("btnCamera")->isEnabled());
        QVERIFY(!button("btnVideo")->isEnabled());
        // The play button, shown while editing, is the way back to the live view.
        QVERIFY(!button("btnPlay")->isHidden());
        QTest::mouseClick(button("btnCamera"), Qt::LeftButton);
        emit hub->snapCtrlQSIGNAL();
        QCOMPARE(cam->log.calls.filter(QRegularExpression("^snapImage")).size(), 0);
        // Back in the live view, Ctrl+Q takes a picture again.
        button("btnPlay")->click();
        QVERIFY(button("btnCamera")->isEnabled());
        emit hub->snapCtrlQSIGNAL();
        QCOMPARE(cam->log.calls.filter(QRegularExpression("^snapImage")).size(), 1);
    }

    void recordingWaitsForItsOwnAnswer() {
        QSignalSpy request(hub, SIGNAL(changeFenBianLv1080pSIGNAL(int)));
        QSignalSpy giveBack(hub, SIGNAL(changeFenBianLv1080pReturnSIGNAL(int)));
        button("btnVideo")->click();
        // The button is disabled after the first click, so only one request goes out.
        button("btnVideo")->click(); // disabled while the request is pending
        QCOMPARE(request.size(), 1);
        QCOMPARE(request[0][0].toInt(), 1);
        QVERIFY(bar->recordingFile().startsWith(videoDir() + "/video_"));
        // Taken meanwhile by a link (another user's, in a shared folder): the next name.
        const QString chosen = bar->recordingFile();
        // The link dangles (gone.mp4 is never made), yet it still takes the chosen name.
        QVERIFY(QFile::link(videoDir() + "/gone.mp4", chosen));
        // This answer is not the one the pending request waits for, so nothing starts.
        hub->changeFenBianLv1080pFinish(-1); // a manual Fast Mode switch
        // Taken just before the real answer, to time the delayed start against it.
        const qint64 answered = cam->log.clock.elapsed();
        hub->changeFenBianLv1080pFinish(1);
        QTRY_VERIFY(hub->isVideoState());
        QCOMPARE(cam->log.calls, QStringList{"startRecord(" + bar->recordingFile() + ")"});
        // For example video_X.mp4, taken by the link, becomes video_X_001.mp4.
        QCOMPARE(bar->recordingFile(), QString(chosen).replace(".mp4", "_001.mp4"));
        // The start comes at least 95 ms after the answer.
        QVERIFY(cam->log.times.last() - answered >= 95);
        QVERIFY(!button("btnVideoStop")->isHidden());

        button("btnVideoStop")->click();
        QCOMPARE(cam->log.calls.last(), "stopRecord");
        QVERIFY(giveBack.wait(2000));
        QCOMPARE(giveBack[0][0].toInt(), 1);
        // The resolution is handed back at least 95 ms after stopRecord.
        QVERIFY(cam->log.clock.elapsed() - cam->log.times.last() >= 95);
        // A wrong give-back answer leaves the bar recording; only the answer 1 ends it.
        hub->changeFenBianLv1080pReturnFinish(-1);
        QVERIFY(hub->isVideoState());
        hub->changeFenBianLv1080pReturnFinish(1);
        QVERIFY(!hub->isVideoState());
        QVERIFY(!button("btnVideo")->isHidden());
        QVERIFY(button("btnVideo")->isEnabled());
    }

    void failedStartShowsErrorAndReturnsResolution_data() {
        QTest::addColumn<QString>("reason");
        // Passed to ProcessAtLimit as the room left under the thread limit.
        QTest::addColumn<int>("room"); // threads left under the limit
        QTest::newRow("no reason known") << QString() << 0;
        // The recorder refused its threads (as under ulimit -u 14).
        QTest::newRow("threads at their limit") << "\nThe limit of threads is reached" << 0;
        // The encoder got some of its threads, not all; those it got end
        // with it, and one more thread would be made by the time the box
        // shows.
        QTest::newRow("threads short of a recording's") << "\nThe limit of threads is reached" << 1;
    }
    void failedStartShowsErrorAndReturnsResolution() {
        QFETCH(QString, reason);
        QFETCH(int, room);
        cam->recordResult = false;
        std::unique_ptr<ProcessAtLimit> limit;
        // The limit is set up at the moment the camera is asked to start, so only the recorder's
        // threads meet it.
        if (!reason.isEmpty())
            cam->onStartRecord = [&] { limit = std::make_unique<ProcessAtLimit>(ProcessAtLimit::Threads, room); };
        ModalAnswerer answerer;
        QSignalSpy giveBack(hub, SIGNAL(changeFenBianLv1080pReturnSIGNAL(int)));
        button("btnVideo")->click();
        hub->changeFenBianLv1080pFinish(1);
        QTRY_COMPARE(giveBack.size(), 1);
        // With a reason, the limit must have been set up and report itself working.
        QVERIFY(reason.isEmpty() || (limit && limit->ok()));
        // Frees the held threads before the rest of the checks.
        limit.reset();
        QCOMPARE(answerer.boxTitles, QStringList{"Error"});
        QCOMPARE(answerer.boxTexts.size(), 1);
        if (reason.isEmpty())
            QCOMPARE(answerer.boxTexts[0], QString("Recording failed!"));
        else
            QVERIFY2(answerer.boxTexts[0].startsWith("Recording failed!" + reason),
                     qPrintable(answerer.boxTexts[0]));
        QVERIFY(!hub->isVideoState());
        QVERIFY(button("btnVideo")->isEnabled());
    }

    void diskSpaceThreshold_data() {
        QTest::addColumn<qint64>("mib");
        QTest::newRow("100 MiB refused") << qint64(100);
        QTest::newRow("101 MiB accepted") << qint64(101);
    }
    void diskSpaceThreshold() {
        QFETCH(qint64, mib);
        QString asked;
        CameraForm::freeSpaceQuery = [&](const QString& folder) {
            // Records the folder asked about and reports mib MiB plus 1023 bytes. The 100 row is
            // refused even with those extra bytes and the 101 row is accepted, so the cut lies
            // above 100 MiB + 1023 bytes.
            return asked = folder, mib * 1024 * 1024 + 1023;
        };
        ModalAnswerer answerer;
        QSignalSpy request(hub, SIGNAL(changeFenBianLv1080pSIGNAL(int)));
        button("btnVideo")->click();
        QCOMPARE(asked, videoDir());
        QCOMPARE(request.size(), mib > 100 ? 1 : 0);
        QCOMPARE(answerer.boxTexts, mib > 100 ? QStringList() : QStringList{"not enough disk space!"});
    }

    void hostileNamesRefused_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"run1", "../x", "a/b", "c:d"})
            QTest::newRow(name) << name;
    }
    void hostileNamesRefused() {
        QFETCH(QString, name);
        // Only the plain name is accepted; ones with a path separator, a parent step or a colon
        // are refused with a box.
        const bool accepted = name == "run1";
        setIni("./VideoSet.ini", {{"isAutoName", false}});
        // run1.mp4 already exists, so an accepted run1 becomes run1_001.mp4.
        QFile(videoDir() + "/run1.mp4").open(QIODevice::WriteOnly);
        ModalAnswerer answerer;
        answerer.inputText = name;
        QSignalSpy request(hub, SIGNAL(changeFenBianLv1080pSIGNAL(int)));
        button("btnVideo")->click();
        QCOMPARE(request.size(), accepted ? 1 : 0);
        QCOMPARE(answerer.boxTitles.size(), accepted ? 0 : 1);
        if (accepted)
            QCOMPARE(bar->recordingFile(), videoDir() + "/run1_001.mp4");
        // Dropping and restoring the camera clears the first request, so a scanned code can make a
        // second one.
        hub->setCurCamera(nullptr); // drops the pending request
        hub->setCurCamera(cam.get());
        emit hub->GunReturnVideoSIGNAL(name); // scanned codes are held to the same rule
        QCOMPARE(request.size(), accepted ? 2 : 0);
    }

    void sequenceNameSkipsEarlierRecording() {
        // Counter 90000 wraps to 1, and video_00001.mp4 is then found on disk.
        setIni("./VideoSet.ini", {{"isAutoDate", false}, {"autoNameIndex", 90000}});
        QFile(videoDir() + "/video_00001.mp4").open(QIODevice::WriteOnly);
        button("btnVideo")->click();
        // The existing file pushes the name on to the _001 suffix.
        QCOMPARE(bar->recordingFile(), videoDir() + "/video_00001_001.mp4");
    }

    // Prefixes read from the settings files pass the check typed ones pass:
    // the picture and the recording stay in their folders.
    void storedPrefixesStayInTheirFolders_data() { addStoredPrefixRows(); }
    void storedPrefixesStayInTheirFolders() {
        QFETCH(QString, stored);
        setIni("./CameraSet.ini", {{"isAutoDate", false}, {"autoNameBegin", stored}});
        setIni("./VideoSet.ini", {{"isAutoDate", false}, {"autoNameBegin", stored}});
        button("btnCamera")->click();
        QCOMPARE(cam->log.calls.size(), 1);
        // No stored prefix is used in any row: the picture falls back to img_ in the image folder.
        QVERIFY2(cam->log.calls[0].startsWith("snapImage(" + env->file("Export/Image") + "/img_00001,"),
                 qPrintable(cam->log.calls[0]));
        button("btnVideo")->click();
        QCOMPARE(QFileInfo(bar->recordingFile()).absolutePath(), videoDir());
        // Likewise the recording falls back to video_00001.mp4 inside the video folder.
        QCOMPARE(QFileInfo(bar->recordingFile()).fileName(), QString("video_00001.mp4"));
    }

    void noCameraNothingHappens() {
        button("btnVideo")->click();
        // With signals blocked the bar is never told the camera is gone, so it must check when the
        // answer arrives.
        hub->blockSignals(true); // the camera is gone while the answer is under way
        hub->setCurCamera(nullptr);
        hub->blockSignals(false);
        QSignalSpy request(hub, SIGNAL(changeFenBianLv1080pSIGNAL(int)));
        emit hub->GunReturnVideoSIGNAL("AB12");
        hub->changeFenBianLv1080pFinish(1);
        // Waits until the delayed start has run and found no camera.
        QTRY_VERIFY(button("btnVideo")->isEnabled()); // the delayed start has run
        QCOMPARE(request.size(), 0);
        QVERIFY(!hub->isVideoState());
        button("btnCamera")->click();
        // A snapshot without a camera logs no call.
        QVERIFY(cam->log.calls.isEmpty());
    }
};

QTEST_MAIN(TestCaptureBar)
#include "tst_capture_bar.moc"
