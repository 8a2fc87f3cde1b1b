/*
 * Drives the camera panel's buttons: preview play and pause, snapshot, and starting and stopping a
 * recording, with hover tips in three languages. Play and pause share one place and recording
 * start and stop another; of each pair one button shows at a time. A recording is requested in
 * steps: a name is chosen and free disk space checked. Then requestPending blocks a second request
 * and the hub is asked to change the resolution with requester 1. Its finish signal for that
 * requester starts the recorder 100 ms later. Stopping reverses this: the recorder stops, 100 ms
 * later the resolution change is undone, and that finish clears the video state.
 */
#include "panels/camera/CameraForm.h"

#include "app/hub/MessagePassing.h"
#include "app/hub/SaveErrorBox.h"
#include "app/hub/UiSize.h"
#include "camera/BaseCamera.h"
#include "camera/SDLBackground.h"
#include "camera/ThreadVideo.h"
#include "panels/camera/CameraSet.h"
#include "platform/FileNames.h"
#include "panels/camera/PanelParts.h"
#include "platform/ProcessLimits.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QInputDialog>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <sys/stat.h>

// When set, replaces the platform disk check: it receives the target folder and returns its free
// bytes, judged by isFreeSpaceEnough.
std::function<qint64(const QString&)> CameraForm::freeSpaceQuery;

namespace {
// Scales a design-time size by uiSizeFactor tenths, rounded: with a factor of 15, 50 becomes 75.
int roundScaled(int v) {
    return int(std::lround(v * uiSizeFactor * 0.1));
}
// Millisecond precision, so two names made within the same second still differ.
QString stamp() {
    return QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss_zzz");
}
// Zero-padded to five digits: 42 gives "00042"; nextCounter keeps the counter at or below 90000,
// so five digits suffice.
QString fiveDigits(int n) {
    return QString("%1").arg(n, 5, 10, QChar('0'));
}
const QStringList noSpaceText = {"磁盘空间不足！", "not enough disk space!", "磁盤空間不足！"};
const QStringList recordFailedText = {"录像失败！", "Recording failed!", "錄像失敗！"};
// The threads a recording runs at once: its own, its writer's, up to four
// of the encoder's, with one to spare.
constexpr int kRecordingThreads = 8;
const QStringList badNameText = {"名字无效，不能含有 / \\ : * ? \" < > | 或 ..",
                                 "Invalid name: / \\ : * ? \" < > | and .. are not allowed.",
                                 "名字無效，不能含有 / \\ : * ? \" < > | 或 .."};
} // namespace

// Each button is 50 x 50 at a fixed x, with the pairs sharing x = 8 and x = 124; initSize rescales
// these geometries afterwards.
void Ui_CameraForm::setupUi(QWidget* form) {
    form->setObjectName("CameraForm");
    form->resize(182, 50);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(form);
    widget->setObjectName("widget");
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetTop = new QWidget(widget);
    widgetTop->setObjectName("widgetTop");
    widgetTop->setMinimumSize(0, 50);
    widgetTop->setMaximumSize(16777215, 50);
    verticalLayout_2->addWidget(widgetTop);
    verticalLayout->addWidget(widget);
    auto make = [this](const char* name, int x) {
        auto* b = new QToolButton(widgetTop);
        b->setObjectName(name);
        b->setGeometry(x, 0, 50, 50);
        return b;
    };
    btnPlay = make("btnPlay", 8);
    btnPause = make("btnPause", 8);
    btnCamera = make("btnCamera", 66);
    btnVideo = make("btnVideo", 124);
    btnVideoStop = make("btnVideoStop", 124);
}

// Order matters: initSize scales the geometries setupUi set, and initButtons takes each icon size
// from the scaled button size.
CameraForm::CameraForm(QWidget* parent) : QWidget(parent), ui(new Ui_CameraForm) {
    ui->setupUi(this);
    initSize();
    initTipTexts();
    initButtons();
    MessagePassing* hub = MessagePassing::instance();
    connect(hub, SIGNAL(stopVideoSIGNAL()), this, SLOT(stopVideoSLOT()));
    connect(hub, SIGNAL(snapCtrlQSIGNAL()), this, SLOT(snapCtrlQSLOT()));
    connect(hub, SIGNAL(changeLanguageSIGNAL(int)), this, SLOT(changeLanguageSLOT(int)));
    connect(hub, SIGNAL(setVideoStateSIGNAL(bool)), this, SLOT(setVideoStateSLOT(bool)));
    connect(hub, SIGNAL(setEditImageSIGNAL(QString)), this, SLOT(setEditImageSLOT(QString)));
    connect(hub, SIGNAL(addIconCameraSIGNAL()), this, SLOT(addIconCameraSLOT()));
    connect(hub, SIGNAL(removeIconCameraSIGNAL()), this, SLOT(removeIconCameraSLOT()));
    connect(hub, SIGNAL(setIsCameraModeSIGNAL(bool)), this, SLOT(setIsCameraModeSLOT(bool)));
    connect(hub, SIGNAL(GunReturnVideoSIGNAL(QString)), this, SLOT(GunReturnVideoSLOT(QString)));
    connect(hub, SIGNAL(changeFenBianLv1080pFinishSIGNAL(int)), this,
            SLOT(changeFenBianLv1080pFinishSLOT(int)));
    connect(hub, SIGNAL(changeFenBianLv1080pReturnFinishSIGNAL(int)), this,
            SLOT(changeFenBianLv1080pReturnFinishSLOT(int)));
    connect(hub, SIGNAL(setCurCameraNULLSIGNAL()), this, SLOT(setCurCameraNULLSLOT()));
}

CameraForm::~CameraForm() {
    delete ui;
}

void CameraForm::initSize() {
    resize(roundScaled(width()), roundScaled(height()));
    ui->widgetTop->setMinimumHeight(PanelParts::scaled(50));
    ui->widgetTop->setMaximumHeight(PanelParts::scaled(50));
    for (QToolButton* b : ui->widgetTop->findChildren<QToolButton*>()) {
        const QRect g = b->geometry();
        b->setGeometry(roundScaled(g.x()), roundScaled(g.y()), roundScaled(g.width()),
                       roundScaled(g.height()));
    }
}

// Tips keyed by object name, one text per language, looked up by eventFilter.
void CameraForm::initTipTexts() {
    tipTexts.insert("btnPlay", {"开始预览", "Play", "開始預覽"});
    tipTexts.insert("btnPause", {"暂停预览", "Pasue", "暫停預覽"});
    tipTexts.insert("btnCamera", {"拍照(Ctrl+Q)", "Snap(Ctrl+Q)", "拍照(Ctrl+Q)"});
    tipTexts.insert("btnVideo", {"开始录像", "Recording", "開始錄像"});
    tipTexts.insert("btnVideoStop", {"停止录像", "Recording Stop", "停止錄像"});
}

void CameraForm::initButtons() {
    const QList<QToolButton*> buttons = {ui->btnPlay, ui->btnPause, ui->btnCamera, ui->btnVideo,
                                         ui->btnVideoStop};
    for (QToolButton* b : buttons) {
        b->setText(QString());
        b->setAutoRaise(true);
        b->setIconSize(b->size());
        // The icon file name carries the button's object name and uiSizeFactor, so each size
        // factor has its own images.
        b->setIcon(QIcon(QString(":/res/CameraForm/%1_%2.png").arg(b->objectName()).arg(uiSizeFactor)));
        b->installEventFilter(this);
    }
    // Preview starts playing and nothing records, so of each pair only pause and record start are
    // visible.
    ui->btnPlay->hide();
    ui->btnVideoStop->hide();
    connect(ui->btnPlay, SIGNAL(clicked()), this, SLOT(btnPlayClick()));
    connect(ui->btnPause, SIGNAL(clicked()), this, SLOT(btnPauseClick()));
    connect(ui->btnCamera, SIGNAL(clicked()), this, SLOT(btnCameraClick()));
    connect(ui->btnVideo, SIGNAL(clicked()), this, SLOT(btnVideoClick()));
    connect(ui->btnVideoStop, SIGNAL(clicked()), this, SLOT(btnVideoStopClick()));
}

// Shows a button's tip above its middle on entering or on release and hides it on leaving; the
// event always goes on to QWidget, so the filter blocks nothing.
bool CameraForm::eventFilter(QObject* watched, QEvent* event) {
    const auto tip = tipTexts.constFind(watched->objectName());
    auto* w = qobject_cast<QWidget*>(watched);
    if (tip != tipTexts.constEnd() && w) {
        MessagePassing* hub = MessagePassing::instance();
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseButtonRelease)
            hub->bewriteTextUpdate(true, w->mapToGlobal(QPoint(w->width() / 2, 0)),
                                   PanelParts::pick(*tip, PanelParts::language()));
        else if (event->type() == QEvent::Leave)
            hub->bewriteTextUpdate(false, QPoint(0, 0), QString());
    }
    return QWidget::eventFilter(watched, event);
}

// A visible btnPlay means paused; only then is play clicked, so a running preview is not
// restarted.
void CameraForm::playIfPaused() {
    if (!ui->btnPlay->isHidden())
        btnPlayClick();
}

void CameraForm::btnPlayClick() {
    ui->btnPlay->hide();
    ui->btnPause->show();
    MessagePassing* hub = MessagePassing::instance();
    if (BaseCamera* cam = hub->currentCamera())
        cam->play();
    hub->setIsCameraMode(true);
    hub->paintAF();
    if (videoWindow)
        videoWindow->show();
}

void CameraForm::btnPauseClick() {
    ui->btnPlay->show();
    ui->btnPause->hide();
    if (BaseCamera* cam = MessagePassing::instance()->currentCamera())
        cam->pause();
}

// Advances the stored counter, wrapping to 1 above 90000 or below 1: a stored 90000 gives 1, a
// stored -3 gives 1 too.
int CameraForm::nextCounter(QSettings& settings) {
    int counter = settings.value("autoNameIndex", 0).toInt() + 1;
    if (counter > 90000 || counter < 1)
        counter = 1;
    // Whole or refused with its reason; settings itself stays unchanged, so
    // that it writes nothing of its own when it goes.
    SaveErrorBox::editSettings(settings.fileName(),
                               [counter](QSettings& ini) { ini.setValue("autoNameIndex", counter); });
    return counter;
}

// The snapshot name joins folder, prefix and either a time stamp or the next counter, made unique
// with the hub's image type as extension.
void CameraForm::btnCameraClick() {
    MessagePassing* hub = MessagePassing::instance();
    BaseCamera* cam = hub->currentCamera();
    if (!cam)
        return; // nothing would ever report the snapshot done
    QSettings ini(RegularFile::settingsName("./CameraSet.ini"), QSettings::IniFormat);
    const QString folder = hub->checkImgPath(&ini);
    const QString prefix = PanelParts::storedPrefix(ini, "img");
    QString name;
    if (ini.value("isAutoDate", true).toBool())
        name = folder + QString("/%1_%2").arg(prefix, stamp());
    else
        name = folder + QString("/%1_%2").arg(prefix, fiveDigits(nextCounter(ini)));
    const QString base = makeUniqueFileName(name, QString(".%1").arg(hub->imgType));

    const CameraSet::SnapOptions o = CameraSet::snapOptions(ini);
    hub->addIconCamera();
    cam->snapImage(base, o.mode, o.autoName, o.timeSign, o.colour, o.position, o.size);
}

// Marks a snapshot under way: checked and disabled, with signals blocked so the change emits
// nothing; snapCtrlQSLOT clicks only an enabled button, so Ctrl+Q starts no second snapshot
// meanwhile.
void CameraForm::addIconCameraSLOT() {
    const QSignalBlocker block(ui->btnCamera);
    ui->btnCamera->setCheckable(true);
    ui->btnCamera->setChecked(true);
    ui->btnCamera->setEnabled(false);
}

// Ends the snapshot state set by addIconCameraSLOT, with signals blocked as there.
void CameraForm::removeIconCameraSLOT() {
    const QSignalBlocker block(ui->btnCamera);
    ui->btnCamera->setCheckable(false);
    ui->btnCamera->setEnabled(true);
}

void CameraForm::btnVideoClick() {
    // A request still waiting for the resolution change ignores further clicks.
    if (requestPending)
        return;
    MessagePassing* hub = MessagePassing::instance();
    QSettings ini(RegularFile::settingsName("./VideoSet.ini"), QSettings::IniFormat);
    const bool autoDate = ini.value("isAutoDate", true).toBool();
    const bool autoName = ini.value("isAutoName", true).toBool();
    // A recording begins at the click (or as its name is given): what lies
    // between here and the recorder's start (the folder check, a size
    // switch, the interface's events on a busy machine) costs no frames.
    if (autoName)
        holdFrames(true);
    const QString folder = hub->checkVideoPath(&ini);
    const QString prefix = PanelParts::storedPrefix(ini, "video");
    QString name;
    // Three naming modes: time stamp, counter, or a typed name in a dialog prefilled with prefix
    // and time stamp; a cancelled dialog or empty text starts nothing.
    if (autoName && autoDate) {
        name = folder + QString("/%1_%2").arg(prefix, stamp());
    } else if (autoName) {
        name = folder + QString("/%1_%2").arg(prefix, fiveDigits(nextCounter(ini)));
    } else {
        const int lang = PanelParts::language();
        QInputDialog dialog;
        dialog.resize(600, 400);
        dialog.setWindowTitle(QString());
        dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
        dialog.setLabelText(
            PanelParts::pick({"请输入录像名字：", "Please input video Name：", "請輸入錄像名字："}, lang));
        dialog.setOkButtonText(PanelParts::pick({"确定", "Ok", "確定"}, lang));
        dialog.setCancelButtonText(PanelParts::pick({"取消", "Cancel", "取消"}, lang));
        dialog.setTextValue(QString("%1_%2").arg(prefix, stamp()));
        if (dialog.exec() != QDialog::Accepted || dialog.textValue().isEmpty())
            return;
        // The typed text becomes one file name in the video folder, nothing more.
        if (!isSafeFileName(dialog.textValue())) {
            PanelParts::showError(badNameText);
            return;
        }
        holdFrames(true);
        name = folder + "/" + dialog.textValue();
    }
    // makeUniqueFileName gets the name without extension and gives a free base name, to which
    // ".mp4" is appended.
    videoFileName = makeUniqueFileName(name, ".mp4") + ".mp4";
    requestRecording();
}

void CameraForm::holdFrames(bool hold) {
    if (BaseCamera* cam = MessagePassing::instance()->currentCamera())
        cam->holdFramesForRecording(hold);
}

// With freeSpaceQuery set, only the folder part of the name is queried: for "/v/a.mp4" that is
// "/v".
bool CameraForm::diskSpaceEnough() const {
    if (!freeSpaceQuery)
        return isDiskSpaceEnough(videoFileName);
    return isFreeSpaceEnough(freeSpaceQuery(videoFileName.left(videoFileName.lastIndexOf('/'))));
}

void CameraForm::requestRecording() {
    // Too little space releases the frame hold taken before the call, and no request goes out.
    if (!diskSpaceEnough()) {
        holdFrames(false);
        PanelParts::showError(noSpaceText);
        return;
    }
    // No second request while this one is answered: a double click would
    // start two recordings.
    requestPending = true;
    ui->btnVideo->setEnabled(false);
    MessagePassing::instance()->changeFenBianLv1080p(1);
}

// Only answers to this panel's own requests (requester 1) go on, after 100 ms, to
// changeFenBianLv1080pFinishDelay.
void CameraForm::changeFenBianLv1080pFinishSLOT(int requester) {
    if (requester == 1)
        QTimer::singleShot(100, this, SLOT(changeFenBianLv1080pFinishDelay()));
}

void CameraForm::changeFenBianLv1080pFinishDelay() {
    MessagePassing* hub = MessagePassing::instance();
    BaseCamera* cam = hub->currentCamera();
    // The request counts as answered whatever follows, so the record button returns, enabled only
    // in camera mode.
    requestPending = false;
    ui->btnVideo->setEnabled(cameraMode);
    if (!cam)
        return;
    // The name was free when it was chosen: a file or link that took it
    // since (another user's, in a shared folder) moves the recording to the
    // next free name; the recorder itself makes only a new file.
    struct stat st;
    // lstat does not follow links, so a link at the name counts as taken even when it points
    // nowhere; chopped(4) strips ".mp4" before a new unique name is made.
    if (::lstat(QFile::encodeName(videoFileName).constData(), &st) == 0)
        videoFileName = makeUniqueFileName(videoFileName.chopped(4), ".mp4") + ".mp4";
    if (cam->startRecord(videoFileName)) {
        hub->setVideoState(true);
        return;
    }
    // Nothing records: the resolution goes back as after a recording. The
    // box names a limit of the process that refused the recorder its thread
    // or its file: no room for what a recording runs at once shows that
    // limit. (The encoder opens on the recorder's thread afterwards; a limit
    // that refuses its threads ends the recording there, and the recorder's
    // own box names it.)
    QStringList texts = recordFailedText;
    // reachedNow checks room for kRecordingThreads threads; when a limit is hit, its reason is
    // appended to each language's text.
    if (const int limit = ProcessLimits::reachedNow(kRecordingThreads))
        for (int language = 0; language < texts.size(); ++language)
            texts[language] += "\n" + ProcessLimits::reason(limit, language);
    PanelParts::showError(texts);
    hub->changeFenBianLv1080pReturn(1);
}

// Disabled at once so a second stop click does nothing; setVideoStateSLOT(false) enables it again.
void CameraForm::btnVideoStopClick() {
    ui->btnVideoStop->setEnabled(false);
    if (BaseCamera* cam = MessagePassing::instance()->currentCamera())
        cam->stopRecord();
    QTimer::singleShot(100, this, SLOT(btnVideoStopDelay()));
}

void CameraForm::btnVideoStopDelay() {
    MessagePassing::instance()->changeFenBianLv1080pReturn(1);
}

// Undoing the resolution change for requester 1 ends the video state, which shows the record
// button again.
void CameraForm::changeFenBianLv1080pReturnFinishSLOT(int requester) {
    if (requester == 1)
        MessagePassing::instance()->setVideoState(false);
}

void CameraForm::changeLanguageSLOT(int language) {
    Q_UNUSED(language)
}

// Preview can be neither played nor paused while recording; the stop button is checked with its
// signals blocked, so checking it emits nothing.
void CameraForm::setVideoStateSLOT(bool recording) {
    ui->btnPlay->setEnabled(!recording);
    ui->btnPause->setEnabled(!recording);
    if (recording) {
        ui->btnVideo->hide();
        ui->btnVideoStop->show();
        const QSignalBlocker block(ui->btnVideoStop);
        ui->btnVideoStop->setCheckable(true);
        ui->btnVideoStop->setChecked(true);
    } else {
        ui->btnVideo->show();
        ui->btnVideoStop->setEnabled(true);
        ui->btnVideoStop->hide();
    }
}

// click() does nothing on a disabled button, so a stop already under way is not repeated.
void CameraForm::stopVideoSLOT() {
    ui->btnVideoStop->click();
}

void CameraForm::snapCtrlQSLOT() {
    if (ui->btnCamera->isEnabled())
        ui->btnCamera->click();
}

// Opening an image for editing pauses preview, leaves camera mode and hides the video window; the
// path itself is not used.
void CameraForm::setEditImageSLOT(QString path) {
    Q_UNUSED(path)
    ui->btnPlay->show();
    ui->btnPause->hide();
    MessagePassing* hub = MessagePassing::instance();
    if (BaseCamera* cam = hub->currentCamera())
        cam->pause();
    hub->setIsCameraMode(false);
    hub->paintAF();
    if (videoWindow)
        videoWindow->hide();
}

// Record stays disabled while a request is pending, even when camera mode returns.
void CameraForm::setIsCameraModeSLOT(bool on) {
    cameraMode = on;
    ui->btnCamera->setEnabled(on);
    ui->btnVideo->setEnabled(on && !requestPending);
    ui->btnVideoStop->setEnabled(on);
}

// A code acts as a toggle: it stops a running recording, otherwise starts one named by the code
// with no dialog. Names failing isSafeFileName and codes arriving while a request pends are
// ignored.
void CameraForm::GunReturnVideoSLOT(QString code) {
    MessagePassing* hub = MessagePassing::instance();
    if (!hub->currentCamera())
        return;
    if (hub->isVideoState()) {
        btnVideoStopClick();
        return;
    }
    if (requestPending || !isSafeFileName(code))
        return;
    QSettings ini(RegularFile::settingsName("./VideoSet.ini"), QSettings::IniFormat);
    const QString folder = hub->checkVideoPath(&ini);
    videoFileName = makeUniqueFileName(folder + "/" + code, ".mp4") + ".mp4";
    requestRecording();
}

// With no current camera the pending request is dropped, so the record button does not stay
// disabled.
void CameraForm::setCurCameraNULLSLOT() {
    requestPending = false;
    ui->btnVideo->setEnabled(cameraMode);
}
