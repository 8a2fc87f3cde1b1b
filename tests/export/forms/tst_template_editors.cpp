// Both report template editors: the template list and its files, the grid
// of the XLSX editor and the page of the Word editor, and a report exported
// with an edited template.
#include "tests/support/ModalCatcher.h"
#include "app/hub/MessagePassing.h"
#include "export/forms/WordEditDialog.h"
#include "export/forms/XlsEditDialog.h"
#include "export/forms/XlsLineEdit.h"
#include "measure/engine/ReportContent.h"
#include "measure/engine/XlsReportLayout.h"
#include "platform/AppPaths.h"
#include "platform/RegularFile.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestTools.h"
#include "tests/support/TmpfsMount.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace {
// Gives the names in the order the editor shows its entries.
QStringList entryNames(TemplateEditDialog& d) {
    QStringList names;
    for (XlsLineEdit* e : d.entries())
        names << e->text();
    return names;
}

// Reads the list file's names; a missing file or key gives an empty list.
QStringList listed(const QString& listFile) {
    return QSettings(listFile, QSettings::IniFormat).value("strList").toStringList();
}

// Looks up a tool button by its object name; the name must exist, or findChild returns null.
void click(QWidget* dialog, const char* button) {
    dialog->findChild<QToolButton*>(button)->click();
}

QTableWidget* grid(QWidget* dialog) {
    return dialog->findChild<QTableWidget*>("tableWidget");
}

// A cell of the picture block: grey, empty, neither selectable nor editable.
bool blockCell(QWidget* dialog, int row, int column) {
    // Cells never filled have no item at all, so null is checked first.
    QTableWidgetItem* item = grid(dialog)->item(row, column);
    // The flags must be exactly enabled, which rules out selectable and editable cells.
    return item && item->flags() == Qt::ItemIsEnabled && item->text().isEmpty();
}
} // namespace

class TemplateEditorsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private slots:
    // QtTest runs this before every test function, so each test starts from the same default
    // template.
    void init() {
        // Destroys the previous environment before the new one is built, so the two never exist
        // together.
        env.reset();
        env = std::make_unique<TestEnv>();
        MessagePassing::instance()->setLanguage(0);
        // The Excel editor works in the relative "Template" folder of the current directory.
        QDir().mkpath("Template");
        QSettings def("./Template/default.ini", QSettings::IniFormat);
        // The picture block's corner is column 0, row 2; the grid test finds the block over rows
        // 2..11 and columns 0..9.
        def.setValue("imagePos", QPoint(0, 2));
        def.setValue("strList", QStringList({"公司："}));
        // Puts the only text of the default template at column 0, row 0.
        def.setValue("pos_0_UP", QPoint(0, 0));
    }

    void addDeleteRenameTemplates() {
        // Counts the announcements of an Excel editor closing.
        QSignalSpy closed(MessagePassing::instance(), SIGNAL(XlsEditDialogCloseSIGNAL()));
        auto* d = new XlsEditDialog;
        d->show();
        QCOMPARE(entryNames(*d), QStringList({"default"}));
        QVERIFY(!d->findChild<QToolButton*>("btnSave")->isEnabled());
        // Three adds append template_1 to template_3 after default.
        for (int i = 0; i < 3; ++i)
            click(d, "btnAddTemplate");
        QCOMPARE(entryNames(*d), QStringList({"default", "template_1", "template_2", "template_3"}));
        QVERIFY(QFile::exists("./Template/template_3.ini"));
        // A newly added template becomes the selected one.
        QCOMPARE(d->selectedEntry()->text(), QString("template_3"));
        // The added template's grid starts as a copy of default.ini's.
        QCOMPARE(grid(d)->item(0, 0)->text(), QString::fromUtf8("公司：")); // copied from default

        // Entry 2 is template_2; the simulated press selects it.
        emit d->entries()[2]->myMousePressEvent();
        click(d, "btnSubTemplate");
        QVERIFY(!QFile::exists("./Template/template_2.ini"));
        // After the delete, the selection falls back to default.
        QCOMPARE(d->selectedEntry()->text(), QString("default"));
        // The lowest free number is reused, and the new name goes to the end of the list.
        click(d, "btnAddTemplate");
        QCOMPARE(listed("./Template/List.ini"), QStringList({"default", "template_1", "template_3", "template_2"}));

        emit d->entries()[1]->myMousePressEvent();
        // Renaming drops spaces and '#', so "My report #2" becomes "Myreport2", and the file is
        // renamed with it.
        emit d->entries()[1]->myReturnPressed("My report #2");
        QCOMPARE(d->entries()[1]->text(), QString("Myreport2"));
        QVERIFY(QFile::exists("./Template/Myreport2.ini") && !QFile::exists("./Template/template_1.ini"));
        // '_' and '!' are dropped too, so "___" leaves an empty name and "Myreport2!" repeats the
        // current one.
        emit d->entries()[1]->myReturnPressed("___"); // nothing left: refused
        emit d->entries()[1]->myReturnPressed("Myreport2!"); // the same name again: refused
        QCOMPARE(d->entries()[1]->text(), QString("Myreport2"));
        // The list file changes in place: the renamed entry keeps its position.
        QCOMPARE(listed("./Template/List.ini")[1], QString("Myreport2"));
        d->close();
        // Closing the editor announces itself exactly once.
        QCOMPARE(closed.count(), 1);
    }

    // However an editor closes (Escape, the title bar's close, accepted), the
    // export panel is told once: it reloads its template lists. Escape while
    // a name is being typed only ends the renaming, with the old name kept;
    // the next Escape closes the editor.
    void everyWayOfClosingIsAnnounced_data() {
        // Eight rows: both editors, each closed in four ways.
        QTest::addColumn<bool>("word");
        QTest::addColumn<QString>("way");
        for (bool word : {false, true})
            for (const char* way : {"Escape", "close", "accept", "Escape while renaming"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(word ? "Word" : "Excel", way))) << word << QString(way);
    }
    void everyWayOfClosingIsAnnounced() {
        QFETCH(bool, word);
        QFETCH(QString, way);
        QSignalSpy closed(MessagePassing::instance(),
                          word ? SIGNAL(WordEditDialogCloseSIGNAL()) : SIGNAL(XlsEditDialogCloseSIGNAL()));
        // QPointer turns null once the editor is deleted, which the end of the test waits for.
        QPointer<TemplateEditDialog> d = word ? static_cast<TemplateEditDialog*>(new WordEditDialog)
                                              : static_cast<TemplateEditDialog*>(new XlsEditDialog);
        d->show();
        // Key clicks reach the dialog only once its window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // Adds a template so that an entry is selected for renaming.
        click(d, "btnAddTemplate");
        if (way == "Escape while renaming") {
            const QStringList names = entryNames(*d);
            const QString name = d->selectedEntry()->text();
            click(d, "btnReName");
            auto* field = d->selectedEntry()->findChild<QLineEdit*>("lineEdit");
            QVERIFY(field->isVisible());
            QTest::keyClicks(field, "renamed");
            QTest::keyClick(field, Qt::Key_Escape);
            QVERIFY(d && d->isVisible());
            QCOMPARE(closed.count(), 0);
            QVERIFY(!field->isVisible());
            // Escape puts the old name back into the field as well as into the entry.
            QCOMPARE(field->text(), name);
            QCOMPARE(d->selectedEntry()->text(), name);
            QCOMPARE(entryNames(*d), names);
        }
        // For the renaming row, this is the second Escape, which now closes the editor.
        if (way.startsWith("Escape"))
            QTest::keyClick(d, Qt::Key_Escape);
        else if (way == "close")
            d->close();
        else
            d->accept();
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(d.isNull()); // deleted when closed
        // Deleting the editor after it closed does not announce it a second time.
        QCOMPARE(closed.count(), 1);
    }

    void numberingGoesPast98AndTheLastEntryCanGo() {
        QStringList names;
        for (int i = 1; i <= 98; ++i)
            names << QString("template_%1").arg(i);
        // With template_1 to template_98 taken, the next name is template_99.
        QCOMPARE(TemplateEditDialog::nextTemplateName(names), QString("template_99"));
        // The lowest free number is taken, even below a name already in use.
        QCOMPARE(TemplateEditDialog::nextTemplateName({"template_2"}), QString("template_1"));

        // Neither name has a template file, yet only "only" is shown, not "../up".
        QSettings("./Template/List.ini", QSettings::IniFormat).setValue("strList", QStringList({"only", "../up"}));
        auto* d = new XlsEditDialog;
        QCOMPARE(entryNames(*d), QStringList({"only"}));
        click(d, "btnSubTemplate");
        // Removing the last entry leaves no entries and a null selection.
        QVERIFY(d->entries().isEmpty());
        QVERIFY(!d->selectedEntry());
        for (const char* b : {"btnSubTemplate", "btnReName", "btnSave"})
            QVERIFY(!d->findChild<QToolButton*>(b)->isEnabled());
        click(d, "btnSave"); // disabled: nothing happens
        // The list file is still written, with no names in it.
        QCOMPARE(listed("./Template/List.ini"), QStringList());
        d->close();
    }

    void gridSavesAndExportsWhereItShows() {
        // Records the title and text of each message box and answers file dialogs.
        ModalCatcher catcher;
        auto* d = new XlsEditDialog;
        d->show();
        click(d, "btnAddTemplate");
        QTableWidget* t = grid(d);
        QVERIFY(blockCell(d, 2, 0) && blockCell(d, 11, 9)); // as in default.ini
        // Removing the picture deletes the block's items, not just their look.
        click(d, "btnSubImage");
        QVERIFY(!t->item(2, 0));
        t->setCurrentCell(5, 2);
        // The block is placed at the current cell, 10 rows by 10 columns: rows 5..14, columns
        // 2..11.
        click(d, "btnAddImage");
        QVERIFY(blockCell(d, 5, 2) && blockCell(d, 14, 11) && !blockCell(d, 4, 2) && !blockCell(d, 15, 2));
        // A time field inside the block overlaps it, so an error box is shown and nothing is
        // added.
        t->setCurrentCell(14, 11); // inside the block: refused
        click(d, "btnAddTime");
        QTRY_COMPARE(catcher.texts.size(), 1);
        QCOMPARE(catcher.titles, QStringList({"Error"}));
        QCOMPARE(catcher.texts[0], QString::fromUtf8("有叠加区域，添加未成功！"));
        t->setCurrentCell(1, 3);
        // Row 1 lies above the block, so the time is saved as an UP position.
        click(d, "btnAddTime");
        t->setItem(0, 0, new QTableWidgetItem("Corp"));
        t->setItem(15, 4, new QTableWidgetItem("Below")); // first row under the block: DOWN
        t->setItem(14, 12, new QTableWidgetItem("Beside")); // last row of the block: UP
        // Saving writes the selected template_1.ini and shows a "Success" box.
        click(d, "btnSave");
        QTRY_COMPARE(catcher.texts.size(), 2);
        QCOMPARE(catcher.titles[1], QString("Success"));
        const QSettings file("./Template/template_1.ini", QSettings::IniFormat);
        // Positions are saved as (column, row).
        QCOMPARE(file.value("timePos_UP").toPoint(), QPoint(3, 1));
        QVERIFY(!file.contains("timePos_DOWN"));
        // Texts are saved in row order, and each one's index names its pos_ key.
        QCOMPARE(file.value("strList").toStringList(), QStringList({"Corp", "Beside", "Below"}));
        // DOWN positions count from under the block's lower-left corner: column 4 − 2 = 2, row 15
        // − 15 = 0.
        QCOMPARE(file.value("pos_2_DOWN").toPoint(), QPoint(2, 0));
        // UP positions are absolute: column 12, row 14.
        QCOMPARE(file.value("pos_1_UP").toPoint(), QPoint(12, 14));
        d->close();

        // Reopened: the same grid.
        QSettings("./Template/List.ini", QSettings::IniFormat).setValue("curKey", "template_1");
        auto* again = new XlsEditDialog;
        QCOMPARE(again->selectedEntry()->text(), QString("template_1"));
        QVERIFY(blockCell(again, 5, 2) && blockCell(again, 14, 11));
        // The time cell shows today's date, not a stored text.
        QCOMPARE(grid(again)->item(1, 3)->text(), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(grid(again)->item(15, 4)->text(), QString("Below"));
        QCOMPARE(grid(again)->item(14, 12)->text(), QString("Beside"));
        QCOMPARE(grid(again)->item(0, 0)->text(), QString("Corp"));
        again->close();

        // The export puts them where the editor showed them (no picture, 2 rows).
        MeasureTable table;
        table.names << "L1" << "L2";
        for (int i = 0; i < 18; ++i)
            table.values << "1";
        table.unit = "mm";
        // ReadCurrent takes the template named by curKey; the fixed timestamp makes the time
        // cell's text known in advance.
        XlsReportLayout layout(XlsReportTemplate::ReadCurrent(), 0, table, false, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        QVERIFY(layout.Write(env->file("r.xlsx"), QString(), false));
        QProcess check;
        // The checker prints the workbook's cells as JSON; SEVRIN_SOURCE_DIR in the environment
        // overrides the built-in source path.
        check.start("/usr/bin/python3", {qEnvironmentVariable("SEVRIN_SOURCE_DIR", SEVRIN_SOURCE_DIR) +
                                             "/tests/export/xlsx/xlsxcheck.py", env->file("r.xlsx")});
        // Waits up to 60 seconds for the checker.
        QVERIFY(check.waitForFinished(60000));
        const QJsonObject cells = QJsonDocument::fromJson(check.readAllStandardOutput())
                                      .object()["sheets"].toArray()[0].toObject()["cells"].toObject();
        // Cell addresses are 1-based: A1 is column 0, row 0; M15 is column 12, row 14; D2 holds
        // the time at column 3, row 1. Column E of the DOWN text is x 2 plus the block's column 2.
        QCOMPARE(cells["A1"].toString(), QString("Corp"));
        QCOMPARE(cells["M15"].toString(), QString("Beside"));
        QCOMPARE(cells["D2"].toString(), QString("2024-01-02 03:04:05"));
        // DOWN rows count from the lower anchor n + y + 31 = 2 + 5 + 31.
        QCOMPARE(cells["E39"].toString(), QString("Below"));
    }

    void wordTemplatesKeepTheirKeysAndLogos() {
        ModalCatcher catcher;
        // The Word editor keeps its templates and logos in the app's WordTemplate folder.
        QDir().mkpath(AppPaths::appFile("WordTemplate"));
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        QVERIFY(logo.save(env->file("pick.png")));
        auto* d = new WordEditDialog;
        d->show();
        click(d, "btnAddTemplate");
        QCOMPARE(d->selectedEntry()->text(), QString("template_1"));
        // The next file dialog is answered with this picture.
        catcher.fileAnswer = env->file("pick.png");
        click(d, "btnLogo");
        // The picked picture is copied into the folder as Logo.png.
        QVERIFY(QFile::exists(AppPaths::appFile("WordTemplate/Logo.png")));
        click(d, "btnLogo");
        // Picked again, it does not overwrite Logo.png; it gets the next free name, Logo_001.png.
        QVERIFY(QFile::exists(AppPaths::appFile("WordTemplate/Logo_001.png")));
        const QStringList texts = {"标题", "Sub", "Corp", "Prod", "Op", "Date", "Summary"};
        // Fills the seven text fields in the editor's order.
        for (int i = 0; i < 7; ++i)
            d->fields()[i]->setText(texts[i]);
        click(d, "btnSave");
        QTRY_COMPARE(catcher.texts, QStringList({QString::fromUtf8("保存成功！")}));
        d->close();

        QSettings(AppPaths::appFile("WordTemplate/List.ini"), QSettings::IniFormat).setValue("curKey", "template_1");
        const WordReportTemplate read = WordReportTemplate::ReadCurrent();
        // The saved template keeps its fields in order and names its latest logo by file name
        // only.
        QCOMPARE(read.fields, texts);
        QCOMPARE(read.logo, QString("Logo_001.png"));
        auto* again = new WordEditDialog;
        QCOMPARE(again->selectedEntry()->text(), QString("template_1"));
        QCOMPARE(again->fields()[6]->text(), QString("Summary"));
        const QPixmap* shown = again->findChild<QLabel*>("labLogo")->pixmap();
        // The 40×20 logo is shown scaled to a height of 50.
        QVERIFY(shown && shown->height() == 50);
        again->close();
        // A FIFO at the logo's name is no logo, and never waited on.
        const QString fifo = AppPaths::appFile("WordTemplate/Logo_001.png");
        QVERIFY(QFile::remove(fifo));
        // Puts a FIFO at the logo's path and counts anyone who opens it for reading.
        const FifoWatch watch(fifo);
        QVERIFY(watch.made);
        auto* third = new WordEditDialog;
        // Opening the editor never opened the FIFO.
        QCOMPARE(watch.readers.load(), 0);
        // In place of a picture, the label shows the text "LOGO".
        QCOMPARE(third->findChild<QLabel*>("labLogo")->text(), QString("LOGO"));
        third->close();
    }

    // A logo picked while the templates' disk has room for part of it only:
    // the "Error" box names the logo file, nothing of it stays on the disk
    // (a partial picture would be listed by the folder and found by the next
    // report), and the template keeps the logo it had. One that fits after
    // room is made is taken whole.
    void logoThatDoesNotFitLeavesNoFile() {
        const QString folder = AppPaths::appFile("WordTemplate");
        // A 1 MiB tmpfs over the Word folder; the test is skipped where it cannot be mounted.
        TmpfsMount disk(folder, "size=1m");
        if (!disk.ok())
            QSKIP(qPrintable(disk.error()));
        ModalCatcher catcher;
        QImage noise(300, 300, QImage::Format_RGB32); // about 270 KB as PNG: noise does not pack
        // A fixed linear congruential sequence seeded with 7 gives the same noise picture on every
        // run.
        quint32 state = 7;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                noise.setPixel(x, y, state >> 8);
            }
        QVERIFY(noise.save(env->file("pick.png")));
        // The picture must be larger than the room left on the disk.
        QVERIFY(QFileInfo(env->file("pick.png")).size() > 64 * 1024);
        auto* d = new WordEditDialog;
        d->show();
        click(d, "btnAddTemplate");
        QCOMPARE(d->selectedEntry()->text(), QString("template_1"));
        QVERIFY(disk.leaveFree("filler", 16)); // 64 KiB free
        // Hidden files are listed too, and the order is fixed, so any leftover temporary file
        // changes the result.
        auto files = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
        const QStringList before = files();

        catcher.fileAnswer = env->file("pick.png");
        click(d, "btnLogo");
        QTRY_COMPARE(catcher.titles, QStringList({"Error"}));
        // The error text holds the logo's full path followed by a line break.
        QVERIFY2(catcher.texts[0].contains(folder + "/Logo.png\n"), qPrintable(catcher.texts[0]));
        QCOMPARE(files(), before);
        QLabel* shown = d->findChild<QLabel*>("labLogo");
        // The label still has no picture, as before the pick.
        QVERIFY(shown->pixmap(Qt::ReturnByValue).isNull());

        QVERIFY(QFile::remove(folder + "/filler"));
        // With the filler gone, the same pick fits: no second error box, and the whole file is
        // copied and shown.
        click(d, "btnLogo");
        QCOMPARE(catcher.titles, QStringList({"Error"}));
        QVERIFY(QFile(folder + "/Logo.png").open(QIODevice::ReadOnly));
        QCOMPARE(QFileInfo(folder + "/Logo.png").size(), QFileInfo(env->file("pick.png")).size());
        QVERIFY(!shown->pixmap(Qt::ReturnByValue).isNull());
        d->close();
    }

    // Every file step of the editors made to fail: the "Error" box comes, no
    // success is claimed, and list file, template files and column stay as
    // they were on disk. (A folder in place of a file makes the step fail
    // without privileges.)
    void failedFileStepsChangeNothing_data() {
        // Sixteen rows: eight failing steps for each editor.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("step");
        for (const char* editor : {"xlsx", "word"})
            for (const char* step : {"copy", "copy from a FIFO", "list on add", "remove", "list on remove",
                                     "rename", "list on rename", "save"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(editor, step))) << QString(editor) << QString(step);
    }

    void failedFileStepsChangeNothing() {
        QFETCH(QString, editor);
        QFETCH(QString, step);
        const bool word = editor == "word";
        // The Excel folder is made absolute so that the path in the error text can be matched.
        const QString folder = word ? AppPaths::appFile("WordTemplate") : QDir::current().absoluteFilePath("Template");
        QDir().mkpath(folder);
        const QString list = folder + "/List.ini";
        // default.ini and mine.ini exist, and both are listed with mine selected.
        QSettings(folder + "/default.ini", QSettings::IniFormat).setValue("strList", QStringList({"x"}));
        QSettings(folder + "/mine.ini", QSettings::IniFormat).setValue("imagePos", QPoint(1, 1));
        {
            QSettings l(list, QSettings::IniFormat);
            l.setValue("strList", QStringList({"default", "mine"}));
            l.setValue("curKey", "mine");
        }
        ModalCatcher catcher;
        TemplateEditDialog* d = word ? static_cast<TemplateEditDialog*>(new WordEditDialog)
                                     : static_cast<TemplateEditDialog*>(new XlsEditDialog);
        d->show();
        QCOMPARE(d->selectedEntry()->text(), QString("mine"));
        // A folder in the list file's place: the list can be read no more
        // and written no more, so what the column shows must stay as it is.
        auto breakList = [&] {
            QVERIFY(QFile::remove(list));
            QVERIFY(QDir().mkpath(list + "/x"));
        };
        // The column as shown before the step, to compare after it.
        const QStringList before = entryNames(*d);
        QString failedPath;
        if (step == "copy") {
            QVERIFY(QFile::remove(folder + "/default.ini"));
            // default.ini as a folder makes the copy for the new template fail, and the error
            // names the copy's path.
            QVERIFY(QDir().mkpath(folder + "/default.ini/x")); // cannot be copied
            click(d, "btnAddTemplate");
            failedPath = folder + "/template_1.ini";
        } else if (step == "copy from a FIFO") { // refused at once: the click returns
            QVERIFY(QFile::remove(folder + "/default.ini"));
            // The FIFO must be refused without opening it; otherwise the click would never return.
            QVERIFY(::mkfifo(QFile::encodeName(folder + "/default.ini").constData(), 0644) == 0);
            click(d, "btnAddTemplate");
            failedPath = folder + "/template_1.ini";
            // The error text ends with the not-a-regular-file message for the source.
            QTRY_VERIFY(catcher.texts.value(0).endsWith(
                "\n" + RegularFile::notRegularText(0, folder + "/default.ini")));
        } else if (step == "list on add") {
            breakList();
            click(d, "btnAddTemplate");
            failedPath = list;
            // The copy was made, and it is removed when the list cannot be written.
            QVERIFY(!QFile::exists(folder + "/template_1.ini")); // the copy went again
        } else if (step == "remove") {
            QVERIFY(QFile::remove(folder + "/mine.ini"));
            QVERIFY(QDir().mkpath(folder + "/mine.ini/x")); // cannot be removed
            click(d, "btnSubTemplate");
            failedPath = folder + "/mine.ini";
        } else if (step == "list on remove") {
            breakList();
            click(d, "btnSubTemplate");
            failedPath = list;
        } else if (step == "rename") {
            // An unlisted file already holds the new name, so the rename must fail and leave
            // mine.ini in place.
            QFile taken(folder + "/other.ini"); // a file of that name, not listed
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.close();
            // Renames the selected entry, mine.
            emit d->selectedEntry()->myReturnPressed("other");
            failedPath = folder + "/other.ini";
            QVERIFY(QFile::exists(folder + "/mine.ini"));
        } else if (step == "list on rename") {
            breakList();
            emit d->selectedEntry()->myReturnPressed("other");
            failedPath = list;
            QVERIFY(QFile::exists(folder + "/mine.ini")); // moved back: the list still names it
            QVERIFY(!QFile::exists(folder + "/other.ini"));
        } else if (step == "save") {
            QVERIFY(QFile::remove(folder + "/mine.ini"));
            QVERIFY(QDir().mkpath(folder + "/mine.ini/x")); // cannot be written
            click(d, "btnSave");
            failedPath = folder + "/mine.ini";
        }
        // Waits for the error box; only one box may come, and it must be an error.
        QTRY_COMPARE(catcher.titles, QStringList({"Error"}));
        QVERIFY2(catcher.texts[0].contains(failedPath + "\n"), qPrintable(catcher.texts[0]));
        QVERIFY(!catcher.texts.join("").contains(QString::fromUtf8("保存成功")));
        QCOMPARE(entryNames(*d), before);
        QCOMPARE(d->selectedEntry()->text(), QString("mine"));
        // In the list steps the list file is a folder, so it cannot be read back.
        if (!step.startsWith("list"))
            QCOMPARE(listed(list), QStringList({"default", "mine"}));
        // No step may leave the added template's file behind.
        QVERIFY(!QFile::exists(folder + "/template_1.ini"));
        d->close();
    }
};

// Builds the application object and runs each private slot in turn, with init before each one.
QTEST_MAIN(TemplateEditorsTest)
#include "tst_template_editors.moc"
