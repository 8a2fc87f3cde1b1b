/*
 * Edits the templates of the Word report: a fixed-size page mock-up with a logo and seven text
 * fields, on top of TemplateEditDialog's template list and save helpers. loadTemplate fills the
 * page from a template's ini file, btnSaveDelay writes it back under the fields' key order, and
 * initNewTemplate seeds a new file with English texts when the interface is in English. The logo
 * is copied into the template folder and stored by file name only, and showLogo reads it from
 * there.
 */
#include "export/forms/WordEditDialog.h"

#include "app/hub/MessagePassing.h"
#include "app/hub/PictureSizeLimit.h"
#include "app/hub/UiSize.h"
#include "export/forms/XlsLineEdit.h"
#include "measure/engine/ReportContent.h"
#include "platform/AppPaths.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString folder() {
    return AppPaths::appFile("WordTemplate");
}

// base itself when base + ext is free, else base_001, base_002, ...
QString uniqueBase(const QString& base, const QString& ext) {
    // Checks a free name, so Logo.png taken but Logo_001.png free gives Logo_001; the loop keeps
    // counting until a free name is found.
    if (!QFileInfo::exists(base + ext))
        return base;
    for (int n = 1;; ++n) {
        const QString candidate = base + QString("_%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(candidate + ext))
            return candidate;
    }
}

// Rounds rather than truncates: with uiSizeFactor 15 a 75-unit button becomes 113 (112.5 rounded).
int scaled(int designed) {
    return qRound(designed * uiSizeFactor / 10.0);
}

} // namespace

WordEditDialog::WordEditDialog(QWidget* parent) : TemplateEditDialog(folder(), parent) {
    setObjectName("WordEditDialog");
    m_barLayout->setContentsMargins(6, 0, 6, 0);
    m_barLayout->addStretch(1);
    // A language outside 0..2 picks the third text in the lambda below.
    const int lang = qBound(0, MessagePassing::instance()->language(), 2);
    auto text = [lang](const char* zh, const char* en, const char* tw) {
        return QString::fromUtf8(lang == 0 ? zh : lang == 1 ? en : tw);
    };
    auto* line = new QFrame(this);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    m_outer->addWidget(line);

    QHBoxLayout* bodyLayout = buildBody();
    QWidget* body = bodyLayout->parentWidget();
    const QString light = "QWidget{\nbackground-color:rgb(250, 250, 250);\n}";
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName("scrollArea");
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName("scrollAreaWidgetContents");
    // The page is laid out in fixed design pixels, 1675 x 1000, and the scroll area scrolls when
    // the dialog is smaller.
    contents->setMinimumSize(1675, 1000);
    widget_word = new QWidget(contents);
    widget_word->setObjectName("widget_word");
    widget_word->resize(1675, 1000);
    widget_word->setAttribute(Qt::WA_StyledBackground);
    widget_word->setStyleSheet(light);
    scroll->setWidget(contents);
    bodyLayout->addWidget(scroll, 1);

    labLogo = new QLabel("LOGO", widget_word);
    labLogo->setObjectName("labLogo");
    labLogo->setGeometry(500, 50, 150, 50);
    btnLogo = new QToolButton(widget_word);
    btnLogo->setObjectName("btnLogo");
    btnLogo->setText(text("更换", "repace", "更換"));
    connect(btnLogo, SIGNAL(clicked()), this, SLOT(btnLogoClick()));
    btnLogo->setGeometry(650, 80, 75, 30);
    struct Field {
        const char* name;
        QRect geometry;
        int points;
        Qt::Alignment alignment;
        const char* initial;
    };
    // Positions and point sizes are design units; the loop further down scales every geometry
    // once.
    const Field pageFields[] = {
        {"lineEdit_1", {500, 130, 600, 55}, 23, Qt::AlignCenter, "大标题"},
        {"lineEdit_2", {500, 210, 600, 35}, 16, Qt::AlignCenter, "小标题"},
        {"lineEdit_3", {500, 290, 300, 30}, 12, Qt::AlignLeft | Qt::AlignVCenter, "公司名称："},
        {"lineEdit_4", {800, 290, 300, 30}, 12, Qt::AlignLeft | Qt::AlignVCenter, "产品名称："},
        {"lineEdit_5", {500, 330, 300, 30}, 12, Qt::AlignLeft | Qt::AlignVCenter, "操作员："},
        {"lineEdit_6", {800, 330, 300, 30}, 12, Qt::AlignLeft | Qt::AlignVCenter, "日期："},
        {"lineEdit_7", {500, 390, 600, 400}, 12, Qt::AlignCenter, "图表数据区域"},
        {"lineEdit_8", {500, 810, 600, 100}, 12, Qt::AlignLeft | Qt::AlignTop, "总结："},
    };
    for (const Field& f : pageFields) {
        auto* edit = new QLineEdit(QString::fromUtf8(f.initial), widget_word);
        edit->setObjectName(f.name);
        edit->setGeometry(f.geometry);
        QFont font;
        font.setPointSize(f.points);
        font.setBold(true);
        edit->setFont(font);
        edit->setAlignment(f.alignment);
    }
    // The picture and table area shows the report's heading; it is not stored.
    widget_word->findChild<QLineEdit*>("lineEdit_7")
        ->setText(text("图 像 测 量 信 息", "Image Measurement Result", "圖 像 測 量 信 息"));
    // Every child of the page, logo, button and fields, is scaled once here; a second pass would
    // scale them again.
    for (QWidget* w : widget_word->findChildren<QWidget*>()) {
        const QRect g = w->geometry();
        w->setGeometry(scaled(g.x()), scaled(g.y()), scaled(g.width()), scaled(g.height()));
    }

    initTemplateList();
    btnLogo->setFocusPolicy(Qt::NoFocus);
    // After 100 ms the page is widened to its scroll contents, once the layouts have given them
    // their size.
    QTimer::singleShot(100, this, SLOT(oneSecondDelay()));
}

// The order is the storage order: index i is saved under fieldKey(i), and lineEdit_7, the heading,
// is left out, so lineEdit_8 is index 6.
QList<QLineEdit*> WordEditDialog::fields() const {
    QList<QLineEdit*> out;
    for (const char* name : {"lineEdit_1", "lineEdit_2", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6", "lineEdit_8"})
        out << widget_word->findChild<QLineEdit*>(name);
    return out;
}

void WordEditDialog::oneSecondDelay() {
    if (QWidget* parent = widget_word->parentWidget())
        widget_word->resize(parent->size());
}

void WordEditDialog::announceClosed() {
    MessagePassing::instance()->WordEditDialogClose();
}

void WordEditDialog::showLogo() {
    // Read as the report reads it: a FIFO or a picture too large for the
    // machine at the logo's name is no logo, and never holds the interface.
    const QImage logo = m_logo.isEmpty() ? QImage() : PictureSizeLimit::readPicture(folder() + "/" + m_logo);
    if (logo.isNull()) {
        labLogo->setText("LOGO");
        return;
    }
    // The logo is shown 50 pixels high, its width following its shape.
    labLogo->setPixmap(QPixmap::fromImage(logo.scaledToHeight(50, Qt::SmoothTransformation)));
}

void WordEditDialog::loadTemplate(const QString& name) {
    const QSettings file(RegularFile::settingsName(templateFile(name)), QSettings::IniFormat);
    // Only a file name: a stored path must not reach outside the folder.
    m_logo = QFileInfo(file.value("Logo").toString()).fileName();
    showLogo();
    const QList<QLineEdit*> edits = fields();
    const QStringList english = ReportContent::EnglishWordFields();
    // The built-in default template shows the English texts when the interface is English, instead
    // of its stored values.
    const bool useEnglish = name == QLatin1String("default") && MessagePassing::instance()->language() == 1;
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(useEnglish ? english[i] : file.value(fieldKey(i)).toString());
}

bool WordEditDialog::initNewTemplate(const QString& file) {
    // Outside English nothing is written and the new template starts empty, which counts as
    // success.
    if (MessagePassing::instance()->language() != 1)
        return true;
    return saveSettings(file, [](QSettings& settings) {
        const QStringList english = ReportContent::EnglishWordFields();
        for (int i = 0; i < english.size(); ++i)
            settings.setValue(fieldKey(i), english[i]);
    });
}

void WordEditDialog::btnSaveDelay() {
    XlsLineEdit* entry = selectedEntry();
    // The default template is never overwritten from this dialog.
    if (!entry || entry->text() == QLatin1String("default"))
        return;
    const QList<QLineEdit*> edits = fields();
    const bool saved = saveSettings(templateFile(entry->text()), [&](QSettings& file) {
        // Cleared first so that keys no longer written do not linger in the file.
        file.clear();
        file.setValue("Logo", m_logo);
        for (int i = 0; i < edits.size(); ++i)
            file.setValue(fieldKey(i), edits[i]->text());
    });
    if (!saved)
        return; // nothing was saved: no success to claim
    savedMessage();
}

void WordEditDialog::btnLogoClick() {
    const QString chosen = QFileDialog::getOpenFileName(this, QString::fromUtf8("打开"), folder(),
                                                        QString::fromUtf8("图片文件(*.jpg *.png *.bmp *.tiff)"));
    if (chosen.isEmpty())
        return;
    const QString ext = "." + QFileInfo(chosen).suffix();
    // Copied into the template folder under a free Logo name, so an existing logo file is never
    // overwritten and templates stay self-contained.
    const QString target = uniqueBase(folder() + "/Logo", ext) + ext;
    // On a failed copy the current logo stays as it was.
    if (!copyWhole(chosen, target))
        return;
    m_logo = QFileInfo(target).fileName();
    showLogo();
}
