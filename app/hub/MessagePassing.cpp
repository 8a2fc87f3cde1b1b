/*
 * A single process-wide hub holding shared state (current camera, language, modes, recording
 * flag), the recent-pictures list and its settings file, the barcode-scanner keystroke collector,
 * the hand-off of snapshots to the GUI thread for saving, and the style sheets sized by
 * uiSizeFactor. Most other methods relay their arguments as the like-named signal, so widgets talk
 * through the hub rather than to each other. Construction loads the flat-field gain table and
 * makes the Export folders; the recent-pictures list is rebuilt each time a non-null camera is
 * set.
 */
#include "app/hub/MessagePassing.h"

#include "app/hub/FlatFieldGain.h"
#include "app/hub/PictureSizeLimit.h"
#include "app/hub/SaveErrorBox.h"
#include "app/hub/UiSize.h"
#include "platform/AppPaths.h"
#include "platform/FileCommit.h"
#include "platform/SimUsbCamera.h"
#include "platform/SnapshotRecords.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

// Allocated on first use and never deleted, so the pointer stays valid until the process ends; the
// object belongs to the thread that first called this, which snapImage compares against.
MessagePassing* MessagePassing::instance() {
    // First call happens on the GUI thread before any worker exists.
    static MessagePassing* hub = new MessagePassing();
    return hub;
}

namespace {
// Larger pictures read at start are taken as damaged (a 16k x 8k picture is far
// above anything a camera here makes).
constexpr qint64 kMaxStartPicturePixels = qint64(16384) * 8192;
} // namespace

MessagePassing::MessagePassing() {
    // Registering these types lets them travel through queued signal connections between threads.
    qRegisterMetaType<QImage*>("QImage*");
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QObject*>("QObject*");
    qRegisterMetaType<QWidget*>("QWidget*");

    // The characters other than letters and digits that a scanned code may contain; GunAddChar
    // drops any other character.
    gunChars = {'-', '_', '+', '=', '~', '!', '@', '#', '%', '^', '&', '(', ')', '[', ']', '{', '}'};

    // Flat-field table: grey 100 is gain 1.0.
    const QString yinYing = AppPaths::appFile("pinjie/YinYingData.bmp");
    // Read defensively: a damaged file (an absurd header) must never keep the
    // program from starting; it counts as "no flat field".
    cv::Mat grey;
    if (QFile::exists(yinYing)) {
        // Decoded from the one regular file its header was read from.
        QFile file;
        // The size comes from the header alone, so an oversized picture is turned down before its
        // data is read; a file that cannot be opened yields an invalid size.
        const QSize size = RegularFile::open(file, yinYing) ? PictureSizeLimit::headerSize(file) : QSize();
        // The product is taken in 64 bits so width times height cannot overflow, and seek(0)
        // rewinds past the header read so the decoder gets the whole file.
        if (size.isValid() && qint64(size.width()) * size.height() <= kMaxStartPicturePixels && file.seek(0)) {
            const QByteArray bytes = file.readAll();
            try {
                // The Mat wraps the byte array's memory without copying it; bytes stays alive
                // until the decode returns.
                grey = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, const_cast<char*>(bytes.constData())),
                                    cv::IMREAD_GRAYSCALE);
            } catch (const cv::Exception&) {
                // A throwing decode leaves grey empty, so it ends in the warning below like any
                // other unreadable file.
                grey.release();
            }
        }
        if (grey.empty())
            qWarning("Flat-field reference %s cannot be read; flat field off", qPrintable(yinYing));
    }
    // The table and hasYinYing are set together, and only from a decoded picture.
    if (!grey.empty()) {
        yinYingMat = FlatFieldGain::gainTable(grey);
        hasYinYing = true;
    }

    QDir dir;
    // Parent before children: mkdir makes one level only, so Export must exist before its
    // subfolders are made.
    for (const char* sub : {"Export", "Export/Image", "Export/Video", "Export/File"}) {
        const QString path = AppPaths::appFile(sub);
        if (!dir.exists(path))
            dir.mkdir(path);
    }
}

// The hub lives as long as the process and is never deleted; the camera it
// names belongs to whoever opened it.
MessagePassing::~MessagePassing() = default;

// ---------------------------------------------------------------- setters

void MessagePassing::setCurCamera(BaseCamera* camera) {
    // The camera is stored before the signal or the rebuild, so anything reacting to either
    // already sees the new value. A null camera emits setCurCameraNULLSIGNAL and leaves the
    // history as it is; any other reloads it.
    curCamera = camera;
    if (!camera)
        emit setCurCameraNULLSIGNAL();
    else
        initImageHistory();
}

void MessagePassing::setLanguage(int index) {
    // Three-entry text tables are indexed by this: anything else is Chinese.
    if (index < 0 || index > 2)
        index = 0;
    languageIndex = index;
    emit changeLanguageSIGNAL(index);
}

void MessagePassing::setIsCameraMode(bool on) {
    isCameraMode = on;
    emit setIsCameraModeSIGNAL(on);
}

void MessagePassing::setVideoState(bool on) {
    videoState = on;
    emit setVideoStateSIGNAL(on);
}

void MessagePassing::setAEState(bool on) {
    aeState = on;
    // This signal and the timing one carry no value, so the new state lives only in the member.
    emit setAEStateSIGNAL();
}

void MessagePassing::setCameraTiming(bool on) {
    cameraTiming = on;
    emit setCameraTimingSIGNAL();
}

void MessagePassing::setEditImage(QString path) {
    // Ignored with no camera or while recording: neither editImagePath nor the signal changes
    // then.
    if (!curCamera || videoState)
        return;
    editImagePath = path;
    emit setEditImageSIGNAL(path);
}

void MessagePassing::setGunMode(int mode) {
    // Any non-zero mode arms capture; mode 0 leaves gunCapture as it was, and GunAddChar ignores
    // keys while gunMode is 0 anyway.
    gunMode = mode;
    if (mode != 0)
        gunCapture = true;
}

// ---------------------------------------------------------------- scanner

void MessagePassing::GunAddChar(QChar ch) {
    // Keys count only while armed and in a scanner mode; GunReturnFunc disarms for 500 ms after
    // each code.
    if (!gunCapture || gunMode == 0)
        return;
    // Letters are upper-cased and other characters dropped, but even a dropped key still queues an
    // action and restarts the wait below.
    if (ch.isNumber())
        gunBuffer.append(ch);
    else if (ch.isLetter())
        gunBuffer.append(ch.toUpper());
    else if (gunChars.contains(ch))
        gunBuffer.append(ch);
    // Only the action of the last character of a burst stays live.
    if (!gunActions.isEmpty())
        gunActions.last() = [] {};
    // Each key adds one action and one timer, and each timer pops the oldest action, so only the
    // last key's timer, 500 ms after it, meets the live one. Example: keys A, B, C leave [no-op,
    // no-op, finish]; the timers of A and B run the no-ops, C's timer finishes the code.
    gunActions.append([this] { GunReturnFunc(); });
    QTimer::singleShot(500, this, &MessagePassing::GunReturn);
}

void MessagePassing::GunStop() { gunCapture = false; }

void MessagePassing::GunReturn() {
    // An empty queue means nothing is pending; otherwise the oldest action runs, a no-op unless it
    // belongs to the last key of a burst.
    if (gunActions.isEmpty())
        return;
    auto action = gunActions.takeFirst();
    action();
}

void MessagePassing::GunRestart() { gunCapture = true; }

void MessagePassing::GunReturnFunc() {
    // Only the text after the last '/' counts, the whole buffer when there is none. Codes under
    // three characters emit nothing, e.g. "AB", but the buffer is cleared and capture paused all
    // the same.
    const QString code = gunBuffer.split('/').last();
    if (code.size() >= 3) {
        if (gunMode == 1)
            emit GunReturnSIGNAL(code);
        else if (gunMode == 2)
            emit GunReturnVideoSIGNAL(code);
    }
    gunBuffer.clear();
    // Capture stays off for 500 ms, so keys trailing a code do not start the next one.
    gunCapture = false;
    QTimer::singleShot(500, this, &MessagePassing::GunRestart);
}

// ---------------------------------------------------------------- recent images

QString MessagePassing::getImageHistoryPath(int index) const { return historyPaths.value(index); }

// Rebuilds the list from ImageHistory.ini: keeps the 50 newest entries whose pictures still exist,
// appends unlisted leftovers, renumbers all from 0 with the oldest first, renames the thumbnails
// to match and writes the result back.
void MessagePassing::initImageHistory() {
    historyOpen = true;
    QMap<int, QString> stored;
    int storedCnt = 0;
    {
        // Read only: the list is written back whole below.
        const QSettings file(RegularFile::settingsName("./ImageHistory.ini"), QSettings::IniFormat);
        // The count the file claims; keys at or above it are ignored below.
        storedCnt = file.value("TotalCnt", 0).toInt();
        for (const QString& key : file.childKeys()) {
            bool ok = false;
            const int i = key.toInt(&ok);
            // Keys that are not numbers, TotalCnt among them, are skipped.
            if (ok)
                stored.insert(i, file.value(key).toString());
        }
    }

    // Walk the keys that exist (newest first) rather than every number up to
    // TotalCnt: a damaged count must not make a camera open loop for minutes.
    QList<int> indexes;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.key() >= 0 && it.key() < storedCnt)
            indexes.append(it.key());
    // Descending order puts the newest first, so the limit below keeps the most recent ones.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    QList<QPair<int, QString>> kept; // newest first
    for (int i : indexes) {
        const QString path = stored.value(i);
        if (QFile::exists(path))
            kept.append({i, path});
        // Missing pictures take no place in the 50. Example: 60 listed and 55 on disk keeps the 50
        // highest-numbered existing ones.
        if (kept.size() >= 50)
            break;
    }

    // Pictures written by a program that was killed before it listed them
    // come after the listed ones, as they were taken after them.
    QList<QPair<QString, QString>> leftovers;
    // Each leftover pairs a picture path with a thumbnail path; one already in the list is not
    // added a second time.
    for (const auto& item : SnapshotRecords::takeLeftovers()) {
        bool listed = false;
        for (const auto& k : kept)
            listed = listed || k.second == item.first;
        if (!listed)
            leftovers.append(item);
        else if (!item.second.isEmpty())
            QFile::remove(item.second); // listed already, with its own thumbnail
    }

    historyPaths.clear();
    totalCnt = 0;
    historyList.clear();
    // Walking kept backwards goes oldest first, so numbering is dense from 0. Example: kept keys 7
    // and 3 become 0 and 1, with .scaleImage/3.jpg renamed to 0.jpg and 7.jpg to 1.jpg.
    for (int k = kept.size() - 1; k >= 0; --k) {
        const int old = kept[k].first;
        if (old != totalCnt) {
            const QString to = QString("./.scaleImage/%1.jpg").arg(totalCnt);
            // QFile::rename does not overwrite, so the target goes first. New numbers never exceed
            // old ones and rise in order, so a target never holds a thumbnail still waiting to
            // move.
            QFile::remove(to);
            QFile::rename(QString("./.scaleImage/%1.jpg").arg(old), to);
        }
        historyPaths.insert(totalCnt, kept[k].second);
        ++totalCnt;
        historyList.append(kept[k].second);
    }
    // Leftovers take the following numbers; a thumbnail is moved into place when there is one,
    // otherwise only the old file at that number is removed.
    for (const auto& item : leftovers) {
        const QString to = QString("./.scaleImage/%1.jpg").arg(totalCnt);
        QFile::remove(to);
        if (!item.second.isEmpty())
            QFile::rename(item.second, to);
        historyPaths.insert(totalCnt, item.first);
        ++totalCnt;
        historyList.append(item.first);
    }
    // Written back at once so the file agrees with the renumbered thumbnails.
    storeImageHistory();
}

void MessagePassing::storeImageHistory() {
    // Whole or not at all: QSettings::sync leaves a file cut at a page on a
    // nearly full disk, and a list without its count lists nothing at the
    // next start. What the user sees stays the list in memory either way;
    // the next write that finds room writes all of it.
    historyStored = SaveErrorBox::editSettings("./ImageHistory.ini", [this](QSettings& file) {
        // Clearing first drops keys of an older, longer list that would otherwise remain beside
        // the new count.
        file.clear();
        for (auto it = historyPaths.cbegin(); it != historyPaths.cend(); ++it)
            file.setValue(QString::number(it.key()), it.value());
        file.setValue("TotalCnt", totalCnt);
    });
}

// Returns the path's number, or -1 when no camera has opened the history. A path already present
// is not added again: its number is looked up and the signal re-sent with it, -1 when only
// historyList still holds it.
int MessagePassing::addImageHistory(QString path) {
    if (!historyOpen)
        return -1;
    if (historyList.contains(path)) {
        int found = -1;
        for (int i = 0; i < totalCnt; ++i) {
            if (historyPaths.value(i) == path) {
                found = i;
                break;
            }
        }
        emit addImageHistorySIGNAL(found, path);
        return found;
    }
    // New entries take totalCnt, which only grows here; numbers freed by removal are reused only
    // after the next rebuild. Example: with entries 0 to 4 and 2 removed, the next one is 5.
    historyPaths.insert(totalCnt, path);
    ++totalCnt;
    storeImageHistory();
    historyList.append(path);
    emit addImageHistorySIGNAL(totalCnt - 1, path);
    return totalCnt - 1;
}

void MessagePassing::removeImageHistory(int index, QString path) {
    if (historyOpen) {
        // The map and the file change only while the history is open; historyList and the signal
        // follow in every case.
        historyPaths.remove(index);
        storeImageHistory();
    }
    historyList.removeOne(path);
    emit removeImageHistorySIGNAL(index);
}

void MessagePassing::removeAllImageHistory() {
    if (historyOpen) {
        historyPaths.clear();
        storeImageHistory();
    }
    historyList.clear();
    emit removeAllImageHistorySIGNAL();
}

// Takes the picture written at path, an empty suffix meaning none was found. Mode 2 makes a
// 1920-wide jpg, mode 5 keeps the picture's own suffix, modes 8 and 9 use imgType; any other mode
// only keeps the picture as saveImage.
void MessagePassing::snapImage(QString path, int mode, QString finalTarget) {
    QImage* image = new QImage();
    const QString suffix = SnapshotRecords::takeWrittenPicture(path, *image);
    if (suffix.isEmpty()) {
        delete image;
        // A screenshot or save that found no picture still ends its busy bracket.
        if (mode == 8 || mode == 9)
            emit removeIconCameraSIGNAL();
        return;
    }
    image->setDotsPerMeterX(12401);
    image->setDotsPerMeterY(12401);

    // saveImage belongs to the GUI thread; the USB snapshot saver calls this
    // from its own thread, so the copy is handed over queued. The picture that
    // travels with saveItemSIGNAL is this request's own.
    auto keepLast = [this](const QImage& picture) {
        if (QThread::currentThread() == thread())
            saveImage = picture;
        else
            QMetaObject::invokeMethod(this, [this, picture] { saveImage = picture; }, Qt::QueuedConnection);
    };

    QString target;
    switch (mode) {
    case 2:
        target = path + ".jpg";
        *image = image->scaledToWidth(1920, Qt::FastTransformation);
        image->setDotsPerMeterX(12401);
        image->setDotsPerMeterY(12401);
        break;
    case 5:
        target = path + suffix;
        break;
    case 8:
    case 9:
        target = path + "." + imgType;
        break;
    default:
        keepLast(*image);
        delete image;
        return;
    }
    // finalTarget replaces the name only in modes 2 and 5; modes 8 and 9 always use path plus
    // imgType.
    if (!finalTarget.isEmpty() && (mode == 2 || mode == 5))
        target = finalTarget;
    keepLast(*image);
    // The heap image travels with the signal; saveItemFinish deletes the pointer it is handed.
    emit saveItemSIGNAL(image, mode, target);
}

void MessagePassing::saveItemFinish(int mode, QString target, QImage* image) {
    // A null image falls back to saveImage, the last picture kept.
    const QImage picture = image ? *image : saveImage;
    delete image;
    // The format is the text after the last dot; with no dot lastIndexOf gives -1 and the whole
    // target is taken.
    const QString format = target.mid(target.lastIndexOf('.') + 1);
    switch (mode) {
    // A non-empty result from writeImage removes the target, and exportImageSIGNAL is sent whether
    // the write worked or not.
    case 2:
        // The report's picture: whole or absent (the export panel then says
        // the export failed), never cut, and never an older export's.
        if (!FileCommit::writeImage(target, picture, format.toUtf8().constData(), 100, language()).isEmpty())
            QFile::remove(target);
        emit exportImageSIGNAL();
        break;
    case 5:
        // Mode 5 saves directly and adds to the history; modes 8 and 9 go through the dialog and
        // also add; each path then sends its own closing signal.
        saveImageByFileDialog(picture, target, true, true);
        emit imageModeSaveSIGNAL();
        break;
    case 8:
    case 9:
        saveImageByFileDialog(picture, target, false, true);
        emit removeIconCameraSIGNAL();
        break;
    default:
        break;
    }
}

void MessagePassing::saveImageByFileDialog(QImage image, QString path, bool saveDirectly, bool addToHistory) {
    emit saveImageByFileDialogSIGNAL(image, path, saveDirectly, addToHistory);
}

// Returns the stored folder when it exists; otherwise the fallback under the application folder,
// made if missing and stored under key. With null settings the fallback is returned and stored
// nowhere.
QString MessagePassing::checkPath(QSettings* settings, const char* key, const char* fallback) {
    QString p = settings ? settings->value(key).toString() : QString();
    if (!p.isEmpty() && QDir(p).exists())
        return p;
    p = AppPaths::appFile(fallback);
    // The whole path, in case Export itself went missing since start-up.
    QDir dir;
    if (!dir.exists(p))
        dir.mkpath(p);
    if (settings) {
        // Through the file rules, as every settings write: QSettings' own
        // save would drop the file's attributes and take the folder's group.
        // The caller's copy then reads the file again (it holds no changes
        // of its own: those go through the same rules).
        SaveErrorBox::editSettings(settings->fileName(), [&](QSettings& file) { file.setValue(key, p); });
        settings->sync();
    }
    return p;
}

// Each folder kind has its own key and a fallback among the folders the constructor makes.
QString MessagePassing::checkImgPath(QSettings* settings) { return checkPath(settings, "imgPath", "Export/Image"); }
QString MessagePassing::checkVideoPath(QSettings* settings) {
    return checkPath(settings, "videoPath", "Export/Video");
}
QString MessagePassing::checkXlsPath(QSettings* settings) { return checkPath(settings, "xlsPath", "Export/File"); }


// ---------------------------------------------------------------- style sheets

QString MessagePassing::getQCheckBoxStyle() const {
    // One pixel size from indicatorSize serves as both width and height of the indicator.
    const int s = indicatorSize(uiSizeFactor);
    return QString("QCheckBox::indicator{width:%1px;height:%1px;}"
                   "QCheckBox::indicator:unchecked{border-image:url(:/res/CameraForm/check_off.png) 5 5 5 5 "
                   "stretch stretch;}"
                   "QCheckBox::indicator:checked{border-image:url(:/res/CameraForm/check_on.png) 5 5 5 5 "
                   "stretch stretch;}")
        .arg(s);
}

QString MessagePassing::getQRadioButtonStyle() const {
    const int s = indicatorSize(uiSizeFactor);
    return QString("QRadioButton::indicator{width:%1px;height:%1px;}"
                   "QRadioButton::indicator:unchecked{border-image:url(:/res/CameraForm/radio_off.png) 5 5 5 5 "
                   "stretch stretch;}"
                   "QRadioButton::indicator:checked{border-image:url(:/res/CameraForm/radio_on.png) 5 5 5 5 "
                   "stretch stretch;}")
        .arg(s);
}

QString MessagePassing::getQComboBoxStyle() const {
    // uiSizeFactor picks the picture set by file name, e.g. factor 2 gives editBg_2.png and
    // dropDown_2.png.
    return QString("QComboBox{border-image:url(:/res/editBg_%1.png) 5 5 5 5 stretch stretch;border-width:5px;}"
                   "QComboBox::drop-down{image:url(:/res/dropDown_%1.png);padding:-2px;}")
        .arg(uiSizeFactor);
}

QString MessagePassing::getQLineEditStyle() const {
    // A line edit clips its text to the space inside its borders: 5 pixels
    // above and below would leave less than a line of the interface font in
    // an edit of the panels' height and cut "g", "p" and "_". The frame
    // picture keeps its slices and is drawn into thin borders there.
    return QString("QLineEdit{border-image:url(:/res/editBg_%1.png) 5 5 5 5 stretch stretch;border-width:1px 5px;}")
        .arg(uiSizeFactor);
}

QString MessagePassing::getQSpinBoxStyle() const {
    return QString(
               "QAbstractSpinBox{border-image:url(:/res/editBg_%1.png) 5 5 5 5 stretch stretch;border-width:5px;}")
        .arg(uiSizeFactor);
}

QString MessagePassing::getQPushButtonStyle() const {
    return QString("QPushButton{border-image:url(:/res/btnBG_%1.png) 5 5 5 5 stretch stretch;border-width:5px;}")
        .arg(uiSizeFactor);
}

QString MessagePassing::getQToolButtonStyle() const {
    return QString("QToolButton{border-image:url(:/res/btnBG_%1.png) 5 5 5 5 stretch stretch;border-width:5px;}"
                   "QToolButton:checked{border-image:url(:/res/btnBGS_%1.png) 5 5 5 5 stretch stretch;"
                   "border-width:5px;}")
        .arg(uiSizeFactor);
}

QString MessagePassing::getQSliderStyle() const {
    // Slice widths and handle margins use the factor minus one: at factor 3 the slices are 2 and
    // the handle margins -2px on each side; border-width takes the factor itself.
    return QString("QSlider::groove:horizontal{border-image:url(:/res/slider_%1.png) %2 %2 %2 %2 stretch stretch;"
                   "border-width:%1;}"
                   "QSlider::handle:horizontal{image:url(:/res/slider_handle_%1.png);margin-left:-%2px;"
                   "margin-right:-%2px;margin-top:-%2px;margin-bottom:-%2px;}")
        .arg(uiSizeFactor)
        .arg(uiSizeFactor - 1);
}

// ---------------------------------------------------------------- emitters

void MessagePassing::quitFullScreen() { emit quitFullScreenSIGNAL(); }
void MessagePassing::wheelEventAdd(QPoint a0) { emit wheelEventAddSIGNAL(a0); }
void MessagePassing::wheelEventSub(QPoint a0) { emit wheelEventSubSIGNAL(a0); }
void MessagePassing::snapCtrlQ() { emit snapCtrlQSIGNAL(); }
void MessagePassing::initImageScaleIndex(int a0) { emit initImageScaleIndexSIGNAL(a0); }
void MessagePassing::initImgEffect() { emit initImgEffectSIGNAL(); }
// These two emit signals spelled SINGAL, and those are the names to connect to.
void MessagePassing::syncRGBGain() { emit syncRGBGainSINGAL(); }
void MessagePassing::syncExposure() { emit syncExposureSINGAL(); }
void MessagePassing::useMeasureTool(int a0) { emit useMeasureToolSIGNAL(a0); }
void MessagePassing::setAutoEdgeState(bool a0) { emit setAutoEdgeStateSIGNAL(a0); }
void MessagePassing::setMeasurePenSize(int a0) { emit setMeasurePenSizeSIGNAL(a0); }
void MessagePassing::setMeasureScaleLength(int a0) { emit sig_setMeasureScaleLength(a0); }
void MessagePassing::setMeasureFontSize(int a0) { emit setMeasureFontSizeSIGNAL(a0); }
void MessagePassing::setMeasureChiSize(int a0) { emit setMeasureChiSizeSIGNAL(a0); }
void MessagePassing::setMeasureAutoEdge(int a0) { emit setMeasureAutoEdgeSIGNAL(a0); }
void MessagePassing::setMeasureItemColor(int a0) { emit setMeasureItemColorSIGNAL(a0); }
void MessagePassing::setMeasureChiColor(int a0) { emit setMeasureChiColorSIGNAL(a0); }
void MessagePassing::setMeasureMode(int a0) { emit setMeasureModeSIGNAL(a0); }
void MessagePassing::setMeasureMouseSize(int a0) { emit setMeasureMouseSizeSIGNAL(a0); }
void MessagePassing::setMeasureFontColor(int a0) { emit setMeasureFontColorSIGNAL(a0); }
void MessagePassing::sendScaleInfo(QList<QString> a0, QString a1) { emit sendScaleInfoSIGNAL(a0, a1); }
void MessagePassing::setCurScaleName(QString a0) { emit setCurScaleNameSIGNAL(a0); }
void MessagePassing::scaleUnitChanged(QString a0) { emit scaleUnitChangedSIGNAL(a0); }
void MessagePassing::scaleBitsChanged(int a0) { emit scaleBitsChangedSIGNAL(a0); }
void MessagePassing::delScaleName(QString a0) { emit delScaleNameSIGNAL(a0); }
void MessagePassing::setScaleUnit(QString unit, int count) { emit setScaleUnitSIGNAL(unit, count); }
void MessagePassing::startAddScale() { emit startAddScaleSIGNAL(); }
void MessagePassing::startAddCircleScale() { emit startAddCircleScaleSIGNAL(); }
void MessagePassing::startParallelScale() { emit startParallelScaleSIGNAL(); }
void MessagePassing::bewriteTextUpdate(bool show, QPoint point, QString text) { emit bewriteTextUpdateSIGNAL(show, point, text); }
void MessagePassing::snapImageMode(QString a0, QString a1, int a2) { emit snapImageModeSIGNAL(a0, a1, a2); }
void MessagePassing::pinJieImage(QImage a0) {
    SimUsbBus::instance()->noteStitchingFrame(); // a simulated stage may pan meanwhile
    emit pinJieImageSIGNAL(a0);
}
void MessagePassing::pinJieYinYingImage(QImage a0) { emit pinJieYinYingImageSIGNAL(a0); }
void MessagePassing::jingShenImage(QImage a0) { emit jingShenImageSIGNAL(a0); }
void MessagePassing::snapJingShenBegin() { emit snapJingShenBeginSIGNAL(); }
void MessagePassing::stopVideo() { emit stopVideoSIGNAL(); }
void MessagePassing::addIconCamera() { emit addIconCameraSIGNAL(); }
void MessagePassing::addIconAWB() { emit addIconAWBSIGNAL(); }
void MessagePassing::removeIconAWB() { emit removeIconAWBSIGNAL(); }
void MessagePassing::removeIconCamera() { emit removeIconCameraSIGNAL(); }
void MessagePassing::getAllMeasureData(QString path, QString image) { emit getAllMeasureDataSIGNAL(path, image); }
// html is a reference, so only a directly connected slot can fill it in before the emit returns; a
// queued connection would get a copy.
void MessagePassing::getAllMeasureDataWord(QString& html, QString image) { emit getAllMeasureDataWordSIGNAL(html, image); }
void MessagePassing::changeFenBianLv1080p(int a0) { emit changeFenBianLv1080pSIGNAL(a0); }
void MessagePassing::changeFenBianLv1080pFinish(int a0) { emit changeFenBianLv1080pFinishSIGNAL(a0); }
void MessagePassing::changeFenBianLv1080pReturn(int a0) { emit changeFenBianLv1080pReturnSIGNAL(a0); }
void MessagePassing::changeFenBianLv1080pReturnFinish(int a0) { emit changeFenBianLv1080pReturnFinishSIGNAL(a0); }
void MessagePassing::goOutPinJie() { emit goOutPinJieSIGNAL(); }
void MessagePassing::goOutJingShen() { emit goOutJingShenSIGNAL(); }
void MessagePassing::goOutJingShenHigh() { emit goOutJingShenHighSIGNAL(); }
void MessagePassing::OzaFreashWholeSys() { emit OzaFreashWholeSysSIGNAL(); }
void MessagePassing::setIsCanMoveItem(bool a0) { emit setIsCanMoveItemSIGNAL(a0); }
void MessagePassing::ForceSlider() { emit ForceSliderSIGNAL(); }
void MessagePassing::changeResolution() { emit changeResolutionSIGNAL(); }
void MessagePassing::setPlottingScalVisible(bool a0) { emit setPlottingScalVisibleSIGNAL(a0); }
void MessagePassing::setLineNum(int a0, bool a1) { emit setLineNumSIGNAL(a0, a1); }
void MessagePassing::removeAllLine() { emit removeAllLineSIGNAL(); }
void MessagePassing::setLineVisible(bool a0) { emit setLineVisibleSIGNAL(a0); }
void MessagePassing::setLineColor(int a0) { emit setLineColorSIGNAL(a0); }
// Relays all seven values unchanged; setCrossLineData below takes the same arguments but emits a
// different signal.
void MessagePassing::setCrossLineInfo(int nIndex, bool bIsHer, float fPos, float fAngle, QColor col, bool bShow, bool bScale) { emit setCrossLineInfoSIGNAL(nIndex, bIsHer, fPos, fAngle, col, bShow, bScale); }
void MessagePassing::delCrossLine(int index, bool isHer) { emit delCrossLineSIGNAL(index, isHer); }
void MessagePassing::setCrossLineDatum(int index, double distance, bool isHer) { emit setCrossLineDatumSIGNAL(index, distance, isHer); }
void MessagePassing::getCrossLineNum() { emit getCrossLineNumSIGNAL(); }
void MessagePassing::sendCrossLineInfo(int hor, int ver, QColor color) { emit sendCrossLineInfoSIGNAL(hor, ver, color); }
void MessagePassing::setTenVisible(bool isVisible) { emit setTenVisibleSIGNAL(isVisible); }
void MessagePassing::setTenColorScale(QColor color, bool isScale) { emit setTenColorScaleSIGNAL(color, isScale); }
void MessagePassing::setTenCenter(bool isCenter) { emit setTenCenterSIGNAL(isCenter); }
void MessagePassing::setEditImageOK() { emit setEditImageOKSIGNAL(); }
void MessagePassing::XlsSet_rbtnAUTOToggle(bool a0) { emit XlsSet_rbtnAUTOToggleSIGNAL(a0); }
void MessagePassing::XlsSet_rbtnExportToggle(bool a0) { emit XlsSet_rbtnExportToggleSIGNAL(a0); }
void MessagePassing::XlsSet_btnPathClick(QString a0) { emit XlsSet_btnPathClickSIGNAL(a0); }
void MessagePassing::XlsEditDialogClose() { emit XlsEditDialogCloseSIGNAL(); }
void MessagePassing::XlsSet_comboCurrentIndexChanged(QObject* a0, int a1) { emit XlsSet_comboCurrentIndexChangedSIGNAL(a0, a1); }
void MessagePassing::argsNew(QString a0) { emit argsNewSIGNAL(a0); }
void MessagePassing::argsDel(QString a0) { emit argsDelSIGNAL(a0); }
void MessagePassing::argsLoad(QString a0) { emit argsLoadSIGNAL(a0); }
void MessagePassing::WordEditDialogClose() { emit WordEditDialogCloseSIGNAL(); }
void MessagePassing::restartCamera() { emit restartCameraSIGNAL(); }
void MessagePassing::updateMeasureData(int start, int end, QList<QString> names, QList<QString> values) { emit updateMeasureDataSignal(start, end, names, values); }
void MessagePassing::selectItemFromIndex(int index) { emit selectItemFromIndexSignal(index); }
void MessagePassing::setMeasureItemData(int row, int column, double value, bool set) { emit setMeasureItemDataSignal(row, column, value, set); }
void MessagePassing::renewScrollBar() { emit renewScrollBarSignal(); }
void MessagePassing::setCrossLineData(int index, bool isHLine, float centerPos, float angle, QColor color, bool show, bool bScale) { emit setCrossLineDataSIGNAL(index, isHLine, centerPos, angle, color, show, bScale); }
void MessagePassing::paintAF() { emit paintAFSIGNAL(); }
void MessagePassing::btnScaleOK() { emit btnScaleOKSIGNAL(); }
void MessagePassing::checkBoxGunToggle(bool a0) { emit checkBoxGunToggleSIGNAL(a0); }
void MessagePassing::selectSnapHistoryLast() { emit selectSnapHistoryLastSIGNAL(); }
void MessagePassing::setThreadAVPacketFinish() { emit setThreadAVPacketFinishSIGNAL(); }
void MessagePassing::WFRenewData(bool a0) { emit WFRenewDataSIGNAL(a0); }
void MessagePassing::sendSerialPortName(QString a0) { emit sendSerialPortNameSIGNAL(a0); }
void MessagePassing::recvSerialPortName(QString a0) { emit recvSerialPortNameSIGNAL(a0); }
void MessagePassing::createRulerInfo(QString a0) { emit createRulerInfoSIGNAL(a0); }
void MessagePassing::setOverlayImage(QString imagePath, int opacity) { emit setOverlayImageSIGNAL(imagePath, opacity); }
void MessagePassing::setOverlayOpacity(int opacity) { emit setOverlayOpacitySIGNAL(opacity); }
void MessagePassing::clearOverlayImage() { emit clearOverlayImageSIGNAL(); }
void MessagePassing::setAllCrossLineWidth(int iTemp) { emit sig_SetAllCrossLineWidth(iTemp); }
void MessagePassing::SDLCLoseFinish() { emit SDLCLoseFinishSIGNAL(); }
// Like setAllCrossLineWidth and setMeasureScaleLength, this emits a signal named with the sig_
// prefix rather than the SIGNAL suffix.
void MessagePassing::setScaleLength(int iTemp) { emit sig_setScaleLength(iTemp); }
