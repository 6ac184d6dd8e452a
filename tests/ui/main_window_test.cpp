#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QGlyphRun>
#include <QKeySequence>
#include <QMenuBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"
#include "ui/accessibility.h"
#include "ui/qt_platform.h"

namespace plaitrex {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    int Pixels(double twips) const {
        return static_cast<int>(std::lround(twips * window.logicalDpiX() / 1440.0));
    }
    double Twips(int pixels) const { return pixels * 1440.0 / window.logicalDpiX(); }

    test::ScriptedPlatform platform;
    test::ScriptedFileDialog dialog;
    frmPlaitrex window{platform, dialog};
};

// The window must carry every control where its user and its help expect it.
TEST_F(MainWindowTest, EveryControlHasItsCaptionTooltipAndPlace) {
    const char* multiTip =
        "Number of multi-lines from input file to merge into 1 line of output file";
    const char* charTip = "Translate non-printing characters to this Char";
    const char* totalTip = "Total number of lines output to an appended file";
    const struct {
        QWidget* widget;
        QString caption;
        QString tooltip;
        int left, top, width, height;
    } controls[] = {
        {window.frmMulti, "&Multi Lines", "", 120, 0, 1815, 735},
        {window.updUpDownLines, "", "", 240, 240, 240, 375},
        {window.txtMultiLines, "2", multiTip, 480, 300, 375, 315},
        {window.chkSpacePad, "Space &Pad",
         "Insert a Space between the multi-line segments of the output line", 960, 210, 855, 435},
        {window.frmMinWidth, "Minimum &Line", "", 2040, 0, 1455, 735},
        {window.chkMinWidth, "&Width", "Pad short lines with spaces", 2160, 240, 735, 315},
        {window.txtMinWidth, "128", "Lines shorter than this are padded with spaces", 2880, 240,
         495, 285},
        {window.frmTranslate, "Non-Printing", "", 3600, 0, 2940, 735},
        {window.chkTranTo, "T&ran to", "Translate non-printing characters to ...", 3720, 240, 1095,
         315},
        {window.chkTranSpace, "&Space", "Translate non-printing characters to spaces", 4860, 240,
         855, 315},
        {window.txtTranChar, "#", charTip, 5760, 240, 255, 285},
        {window.lblTranChar, " &Char", charTip, 2445, 255, 375, 255},
        {window.pbTranSpace, "", "", 6765, 0, 2970, 135},
        {window.cmdStartPlaitrex, "&Join Lines",
         "Start the MultiLine/Append operation - write output file.", 6765, 240, 2970, 375},
        {window.cmdInputFile, "&InputFile", "File selection dialog for Input File", 240, 840, 975,
         375},
        {window.chkUnixLF, "&Unix (LF)",
         "Lines of the input end at LF (a CR right before it is dropped); merged lines end with LF",
         5880, 840, 1080, 195},
        {window.lblInputFileName, "InputFileName", "", 1320, 840, 4455, 375},
        {window.lblLinesIn, "Lines In ", "", 7080, 840, 615, 255},
        {window.txtLinesIn, "0", "", 7800, 840, 495, 195},
        {window.lblInputLineNum, "", "", 0, 1200, 255, 1935},
        {window.lstInputText, "", "", 360, 1200, 9375, 1920},
        {window.cmdOutputFile, "Outpu&tFile", "File selection dialog for Output File", 240, 3360,
         975, 375},
        {window.txtOutputFileName, "OutputFileName",
         "Edit the path and filename for the Output File", 1320, 3360, 4455, 285},
        {window.chkAppendFile, "&Append",
         "Append the Output File to a previous Output File - Else write a new Output File", 5880,
         3360, 855, 195},
        {window.lblLinesOut, "Lines Out ", "", 6960, 3360, 735, 255},
        {window.txtLinesOut, "0", "", 7800, 3360, 495, 195},
        {window.lblTotalLinesOut, "Total Out ", totalTip, 8520, 3360, 735, 255},
        {window.txtTotalLinesOut, "0", totalTip, 9240, 3360, 495, 195},
        {window.lblOutputLineNum, "", "", 0, 3720, 255, 1935},
        {window.lstOutputText, "", "", 360, 3720, 9375, 1710},
    };
    for (const auto& c : controls) {
        QString caption;
        if (auto* box = qobject_cast<QGroupBox*>(c.widget)) caption = box->title();
        if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) caption = button->text();
        if (auto* label = qobject_cast<QLabel*>(c.widget)) caption = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) caption = edit->text();
        EXPECT_EQ(caption, c.caption) << c.caption.toStdString();
        EXPECT_EQ(c.widget->toolTip(), c.tooltip) << c.caption.toStdString();
        // a check box lower than its square grows downwards until the square fits
        const bool box = qobject_cast<QCheckBox*>(c.widget) != nullptr;
        const int height =
            box ? std::max(Pixels(c.height), c.widget->sizeHint().height()) : Pixels(c.height);
        const QRect placed(Pixels(c.left), Pixels(c.top), Pixels(c.width), height);
        if (c.top < 840 || c.widget->parentWidget() == window.frmTranslate) {
            // The top row moves right, and its boxes and frames widen, as their captions need.
            EXPECT_GE(c.widget->x(), placed.x()) << c.caption.toStdString();
            EXPECT_EQ(c.widget->y(), placed.y()) << c.caption.toStdString();
            EXPECT_EQ(c.widget->height(), placed.height()) << c.caption.toStdString();
            if (box || qobject_cast<QGroupBox*>(c.widget)) {
                EXPECT_GE(c.widget->width(), placed.width()) << c.caption.toStdString();
            }
        } else {
            EXPECT_EQ(c.widget->geometry(), placed) << c.caption.toStdString();
        }
    }
    EXPECT_EQ(window.lblTranChar->parentWidget(), window.frmTranslate);
    EXPECT_TRUE(window.pbTranSpace->isHidden());
    EXPECT_EQ(window.txtMinWidth->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(window.cmdInputFile->nextInFocusChain(), window.chkUnixLF);
}

// A caption cut off by its control is unreadable; whatever the desktop's font, each fits, as
// it is drawn (its Alt key's "&" is not).
TEST_F(MainWindowTest, EveryCaptionFitsItsControl) {
    const auto shown = [](const QString& caption) { return QString(caption).remove('&'); };
    const int indicator = window.style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          window.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    for (CheckBox* box : {window.chkSpacePad, window.chkMinWidth, window.chkTranTo,
                          window.chkTranSpace, window.chkAppendFile, window.chkUnixLF}) {
        EXPECT_LE(box->fontMetrics().horizontalAdvance(shown(box->text())) + indicator,
                  box->width())
            << box->text().toStdString();
    }
    for (QLabel* label :
         {window.lblTranChar, window.lblLinesIn, window.lblLinesOut, window.lblTotalLinesOut}) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown(label->text())), label->width())
            << label->text().toStdString();
    }
    // nine rows of row numbers beside nine rows of the list
    EXPECT_LE(window.lblInputLineNum->fontMetrics().lineSpacing() * 9,
              window.lblInputLineNum->height());
    // The top row's boxes take the room their captions need, a separator's name too: on one
    // line, in the controls' own size, inside their frames, which stand apart, before the join
    // button. (This test runs at scale 2 too.)
    for (const char* separator : {",", ";", "\t", " | ", " "}) {
        window.SetSeparator(separator);
        window.chkTranTo->SetValue(1);
        const struct {
            QCheckBox* box;
            QGroupBox* frame;
        } boxes[] = {{window.chkSpacePad, window.frmMulti},
                     {window.chkMinWidth, window.frmMinWidth},
                     {window.chkTranTo, window.frmTranslate},
                     {window.chkTranSpace, window.frmTranslate}};
        for (const auto& [box, frame] : boxes) {
            const std::string name = shown(box->text()).toStdString() + " " + separator;
            EXPECT_LE(box->fontMetrics().horizontalAdvance(shown(box->text())) + indicator,
                      box->width())
                << name;
            EXPECT_EQ(box->font().pointSizeF(), window.txtMultiLines->font().pointSizeF()) << name;
            EXPECT_LE(box->geometry().right(), frame->geometry().right()) << name;
            EXPECT_GE(box->x(), frame->x()) << name;
            // below the frame's title and its border
            EXPECT_GE(box->y(), frame->y() + frame->fontMetrics().height()) << name;
            EXPECT_LE(box->geometry().bottom(), frame->geometry().bottom()) << name;
        }
        // and a caption never runs into what stands right of its box
        for (const auto& [box, next] :
             {std::pair<QCheckBox*, QWidget*>{window.chkMinWidth, window.txtMinWidth},
              {window.chkTranTo, window.chkTranSpace},
              {window.chkTranSpace, window.txtTranChar}}) {
            EXPECT_LE(
                box->x() + indicator + box->fontMetrics().horizontalAdvance(shown(box->text())),
                next->x())
                << shown(box->text()).toStdString();
        }
        EXPECT_LE(window.lblTranChar->geometry().right(), window.frmTranslate->width())
            << separator;
        EXPECT_LT(window.frmMulti->geometry().right(), window.frmMinWidth->x()) << separator;
        EXPECT_LT(window.frmMinWidth->geometry().right(), window.frmTranslate->x()) << separator;
        EXPECT_LT(window.frmTranslate->geometry().right(), window.cmdStartPlaitrex->x())
            << separator;
    }
}

TEST_F(MainWindowTest, ListsAndRowNumbersUseOneFixedPitchFont) {
    for (QWidget* widget :
         std::initializer_list<QWidget*>{window.lstInputText, window.lstOutputText,
                                         window.lblInputLineNum, window.lblOutputLineNum}) {
        // padded segments line up only when every character is as wide as every other
        EXPECT_EQ(widget->fontMetrics().horizontalAdvance("iiii"),
                  widget->fontMetrics().horizontalAdvance("WWWW"));
        EXPECT_EQ(widget->font(), window.lstInputText->font());
    }
    EXPECT_EQ(window.lstOutputText->palette().color(QPalette::Base),
              window.palette().color(QPalette::ToolTipBase));
}

// The three counts read as labels: no border, right-aligned, not editable.
TEST_F(MainWindowTest, CountDisplaysReadAsLabels) {
    for (QLineEdit* display : {window.txtLinesIn, window.txtLinesOut, window.txtTotalLinesOut}) {
        EXPECT_FALSE(display->hasFrame());
        EXPECT_TRUE(display->isReadOnly());
        EXPECT_EQ(display->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
}

// A count of any size up to ten digits shows every digit, at the minimum size and wider,
// with Total Out shown or not, and covers no other control.
// A count display's digits fit it, it stays inside the window and covers no control shown; the
// counts shown are drawn at one size.
void ExpectCountsReadable(frmPlaitrex& window, const std::string& shown) {
    for (QLineEdit* display : {window.txtLinesIn, window.txtLinesOut, window.txtTotalLinesOut}) {
        if (display->isHidden()) continue;
        EXPECT_EQ(display->font(), window.txtLinesIn->font())
            << shown << " " << display->accessibleName().toStdString();
        EXPECT_LE(display->fontMetrics().horizontalAdvance(display->text()),
                  display->contentsRect().width() - 4)
            << shown;
        EXPECT_GE(display->font().pointSizeF(), 7) << shown;
        EXPECT_LE(display->geometry().right(), window.centralWidget()->width()) << shown;
        for (QWidget* other :
             window.centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == display || other->isHidden() || qobject_cast<QGroupBox*>(other)) continue;
            EXPECT_FALSE(display->geometry().intersects(other->geometry()))
                << shown << " " << display->accessibleName().toStdString() << " covers "
                << other->metaObject()->className() << " " << other->accessibleName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, CountsOfTenDigitsStayReadable) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const double width : {10000.0, 16000.0}) {
        window.SetWindowWidth(width);
        for (const int append : {0, 1}) {
            window.chkAppendFile->SetValue(append);
            for (const char* count : {"1", "99999", "123456789", "9999999999"}) {
                for (QLineEdit* display :
                     {window.txtLinesIn, window.txtLinesOut, window.txtTotalLinesOut}) {
                    display->setText(count);
                }
                ExpectCountsReadable(window, std::to_string(width) + " append " +
                                                 std::to_string(append) + " " + count);
            }
            // Counts of different lengths: the longest sets the size of all three.
            window.txtLinesIn->setText("123");
            window.txtLinesOut->setText("12345678");
            window.txtTotalLinesOut->setText("9999999999");
            ExpectCountsReadable(
                window, std::to_string(width) + " append " + std::to_string(append) + " mixed");
        }
    }
}

// The room of a count display changes with the window's width and with Total Out shown or
// hidden, not only with its number: the counts are set once, and the window changes after.
TEST_F(MainWindowTest, CountsRefitWhenTheirRoomChanges) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const double widest = Twips(window.screen()->geometry().width());
    window.SetWindowWidth(widest);
    window.chkAppendFile->SetValue(1);
    window.chkAppendFile->SetValue(0);  // Total Out hidden, as the box says
    for (QLineEdit* display : {window.txtLinesIn, window.txtLinesOut, window.txtTotalLinesOut}) {
        display->setText("9999999999");
    }
    const struct {
        double width;
        int append;
    } steps[] = {{10000, 0}, {widest, 0}, {10000, 1}, {widest, 1}, {widest, 0}, {10000, 0}};
    for (const auto& step : steps) {
        window.SetWindowWidth(step.width);
        window.chkAppendFile->SetValue(step.append);
        const std::string shown =
            std::to_string(step.width) + " append " + std::to_string(step.append);
        ExpectCountsReadable(window, shown);
        if (step.width == widest && step.append == 0) {  // room enough for the normal size
            EXPECT_EQ(window.txtLinesIn->font().pointSizeF(), 8.25) << shown;
            EXPECT_EQ(window.txtLinesOut->font().pointSizeF(), 8.25) << shown;
        }
    }
}

TEST_F(MainWindowTest, MenusInTheirOrder) {
    const struct {
        QAction* action;
        QString caption;
        QKeySequence shortcut;
    } items[] = {
        {window.mnuFile->menuAction(), "&File", {}},
        {window.mnuFileInput, "&Input File...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {window.mnuFileOutput, "&Output File...", {}},
        {window.mnuFileExit, "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {window.mnuHelp->menuAction(), "&Help", {}},
        {window.mnuHelpHowToUse, "How to use", QKeySequence(Qt::Key_F1)},
        {window.mnuHelpAbout, "&About", {}},
    };
    for (const auto& item : items) {
        EXPECT_EQ(item.action->text(), item.caption);
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.caption.toStdString();
    }
    EXPECT_EQ(window.mnuFile->actions(),
              (QList<QAction*>{window.mnuFileInput, window.mnuFileOutput, window.mnuFileExit}));
    EXPECT_EQ(window.mnuHelp->actions(),
              (QList<QAction*>{window.mnuHelpHowToUse, window.mnuHelpAbout}));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
}

// A screen reader names every control a person can reach, and every list.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleName) {
    for (QWidget* widget : window.centralWidget()->findChildren<QWidget*>()) {
        const bool reached = widget->focusPolicy() != Qt::NoFocus ||
                             qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) || qobject_cast<QListView*>(widget);
        if (!reached || qobject_cast<QAbstractScrollArea*>(widget->parentWidget())) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(accessible) << widget->metaObject()->className();
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << widget->metaObject()->className() << " " << widget->toolTip().toStdString();
    }
    // What a sighted user sees is what voice control and a screen reader say: the caption of
    // a box or button, the path in the label, a count with its number.
    window.lblInputFileName->setText("/data/list.txt");
    window.txtLinesIn->setText("42");
    const struct {
        QWidget* widget;
        const char* name;
    } named[] = {
        {window.txtMultiLines, "Multi Lines"},
        {window.txtMinWidth, "Minimum Line Width"},
        {window.txtTranChar, "Replacement Char"},
        {window.txtOutputFileName, "Output File Name"},
        {window.txtLinesIn, "Lines In 42"},
        {window.txtLinesOut, "Lines Out 0"},
        {window.txtTotalLinesOut, "Total Out 0"},
        {window.lstInputText, "Input Preview"},
        {window.lstOutputText, "Output Preview"},
        {window.chkUnixLF, "Unix (LF)"},
        {window.chkMinWidth, "Width"},
        {window.chkTranTo, "Tran to"},
        {window.chkTranSpace, "Space"},
        {window.chkSpacePad, "Space Pad"},
        {window.chkAppendFile, "Append"},
        {window.cmdInputFile, "InputFile"},
        {window.cmdOutputFile, "OutputFile"},
        {window.cmdStartPlaitrex, "Join Lines"},
        {window.lblInputFileName, "/data/list.txt"},
    };
    for (const auto& n : named) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(n.widget)->text(QAccessible::Name), n.name);
    }
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(window.chkMinWidth)->text(QAccessible::Description),
        "Pad short lines with spaces");
    // the row numbers are decoration, out of the tree; every control is still in it
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(window.centralWidget());
    QList<QObject*> children;
    for (int i = 0; i < client->childCount(); ++i) children << client->child(i)->object();
    EXPECT_FALSE(children.contains(window.lblInputLineNum));
    EXPECT_FALSE(children.contains(window.lblOutputLineNum));
    for (QWidget* control : std::initializer_list<QWidget*>{window.lstInputText, window.chkUnixLF,
                                                            window.lblInputFileName}) {
        const int index = client->indexOfChild(QAccessible::queryAccessibleInterface(control));
        ASSERT_GE(index, 0);
        EXPECT_EQ(client->child(index)->object(), control);
    }
    QStringList arrows;
    for (auto* arrow : window.updUpDownLines->findChildren<QToolButton*>())
        arrows << arrow->accessibleName();
    EXPECT_EQ(arrows, QStringList({"Increase", "Decrease"}));
    EXPECT_EQ(window.txtMultiLines->toolTip(),
              "Number of multi-lines from input file to merge into 1 line of output file");
}

// A screen reader running while the window is built has an interface made for a widget at its
// first event, before the widget is told apart: a notification still reads as one, and decoration
// still stays out of the tree.
TEST(ScreenReaderAtTheStartTest, WidgetsAreToldApartAfterTheirFirstInterface) {
    QWidget parent;
    auto* status = new QLabel(&parent);
    auto* numbers = new QLabel(&parent);
    new QLineEdit(&parent);
    for (QWidget* widget : std::initializer_list<QWidget*>{&parent, status, numbers}) {
        ASSERT_NE(QAccessible::queryAccessibleInterface(widget), nullptr);
    }
    TellAsNotification(status);
    HideFromScreenReaders(numbers);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->role(), QAccessible::Notification);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&parent);
    EXPECT_EQ(shown->childCount(), 2);
    for (int i = 0; i < shown->childCount(); ++i) EXPECT_NE(shown->child(i)->object(), numbers);
}

// A click toggles between clear and checked; a grayed box becomes checked.
// An empty preview list that has the focus shows it: its picture differs from the one without.
TEST_F(MainWindowTest, AnEmptyListShowsTheFocus) {
    window.lstInputText->clear();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.txtMultiLines->setFocus();
    const QImage without = window.lstInputText->grab().toImage();
    window.lstInputText->setFocus();
    ASSERT_TRUE(window.lstInputText->hasFocus());
    const QImage with = window.lstInputText->grab().toImage();
    EXPECT_NE(with, without);
}

// Every symbol the preview shows for a control character or a line break has a glyph in the
// list's font or its fallbacks, so that a tab, a form feed and an escape are told apart.
TEST_F(MainWindowTest, ThePreviewFontHasEveryControlSymbol) {
    QString symbols;
    for (char16_t code = 0x2400; code < 0x2420; ++code) symbols += QChar(code);
    symbols += QChar(0x2421);
    symbols += QChar(0x2424);
    for (const QChar symbol : symbols) {
        QTextLayout layout(QString(symbol), window.lstOutputText->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            for (const quint32 glyph : run.glyphIndexes()) {
                EXPECT_NE(glyph, 0u) << "no glyph for U+" << std::hex << int{symbol.unicode()};
            }
        }
    }
}

TEST_F(MainWindowTest, ACheckBoxClickOnlyTogglesBetweenClearAndChecked) {
    const struct { int before, after; } cases[] = {{0, 1}, {1, 0}, {2, 1}};
    for (const auto& c : cases) {
        window.chkMinWidth->SetValue(c.before);
        QTest::mouseClick(window.chkMinWidth, Qt::LeftButton);
        EXPECT_EQ(window.chkMinWidth->Value(), c.after) << c.before;
    }
}

// Which fields each option shows; grayed counts as clear for the translation boxes and as
// set for the width and the append boxes.
TEST_F(MainWindowTest, OptionsShowTheirFields) {
    const struct {
        int tranTo, tranSpace;
        bool spaceShown, charShown;
    } translation[] = {
        {1, 1, true, false},  {1, 0, true, true},   {1, 2, true, true},
        {0, 0, false, false}, {2, 0, false, false}, {0, 1, false, false},
    };
    for (const auto& c : translation) {
        window.chkTranSpace->SetValue(c.tranSpace);
        window.chkTranTo->SetValue(c.tranTo);
        window.chkTranTo_Click();
        EXPECT_EQ(!window.chkTranSpace->isHidden(), c.spaceShown) << c.tranTo << c.tranSpace;
        EXPECT_EQ(!window.txtTranChar->isHidden(), c.charShown) << c.tranTo << c.tranSpace;
        EXPECT_EQ(!window.lblTranChar->isHidden(), c.charShown) << c.tranTo << c.tranSpace;
    }
    for (int value : {1, 0, 2}) {
        window.chkMinWidth->SetValue(value);
        EXPECT_EQ(!window.txtMinWidth->isHidden(), value != 0);
        window.chkAppendFile->SetValue(value);
        EXPECT_EQ(!window.txtTotalLinesOut->isHidden(), value != 0);
        EXPECT_EQ(!window.lblTotalLinesOut->isHidden(), value != 0);
    }
}

// The replacement is any one printable character, its first whole character kept; a control
// character or a lone combining mark is refused and the field keeps what it held.
TEST_F(MainWindowTest, TheReplacementCharacterKeepsItsFirstCharacter) {
    const struct {
        QString typed, kept;
    } cases[] = {{"abc", "a"},
                 {"#x", "#"},
                 {"", ""},
                 {"z", "z"},
                 {"\u00E9t\u00E9", "\u00E9"},
                 {"\u20AC", "\u20AC"},
                 {"\U0001F600x", "\U0001F600"},  // both halves of the pair, nothing after
                 {"\t", "\U0001F600"},           // a control character: refused, kept
                 {"\u0301a", "\U0001F600"},      // a combining mark with nothing to sit on
                 {"\u2192", "\u2192"},
                 {"x\u20AC", "x"}};
    for (const auto& c : cases) {
        window.txtTranChar->setText(c.typed);
        EXPECT_EQ(window.txtTranChar->text(), c.kept) << c.typed.toStdString();
    }
    const auto type = [&](const QString& character) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QApplication::sendEvent(window.txtTranChar, &key);
    };
    window.txtTranChar->clear();
    type("\u20AC");
    EXPECT_EQ(window.txtTranChar->text(), "\u20AC");
    EXPECT_EQ(window.ReadJoinOptions().TranChar, "\xE2\x82\xAC");  // written in UTF-8
    window.txtTranChar->clear();
    type("\u00B7");
    EXPECT_EQ(window.ReadJoinOptions().TranChar, "\xC2\xB7");
}

// The size rules work on the outer size in twips (offscreen, outer size = client size).
TEST_F(MainWindowTest, ResizeKeepsTheMinimumSizeAndStretchesTheLists) {
    const double screen = Twips(window.screen()->geometry().height());
    const double screenWidth = Twips(window.screen()->geometry().width());
    const struct {
        double width, height;
        double expectedWidth, expectedHeight;
    } cases[] = {
        {9999, 7000, 10000, 7000},
        {screenWidth - 15, 7000, screenWidth - 15, 7000},
        {screenWidth + 15, 7000, screenWidth, 7000},
        {12000, 6499, 12000, 6500},
        {12000, 6500, 12000, 6500},
        {10000, 6000, 10000, 6500},
        {12000, screen + 15, 12000, screen},
        {12000, screen, 12000, screen},
    };
    for (const auto& c : cases) {
        window.SetWindowWidth(c.width);
        window.SetWindowHeight(c.height);
        window.Form_Resize();
        const double pixel = Twips(1);
        EXPECT_NEAR(window.WindowWidth(), c.expectedWidth, pixel) << c.width << "x" << c.height;
        EXPECT_NEAR(window.WindowHeight(), c.expectedHeight, pixel) << c.width << "x" << c.height;
        EXPECT_EQ(window.lstInputText->width(), Pixels(window.WindowWidth() - 600));
        EXPECT_EQ(window.lstOutputText->width(), window.lstInputText->width());
        EXPECT_EQ(window.lstOutputText->height(), Pixels(window.WindowHeight() - 4400));
        EXPECT_EQ(window.lstInputText->height(), Pixels(1920));
        EXPECT_LE(window.cmdStartPlaitrex->geometry().right(),
                  window.lstInputText->geometry().right());
    }
    EXPECT_EQ(window.frameGeometry().left(), window.screen()->geometry().left());
}

// However narrow the screen makes the window, at any scale (this test runs at scale 2 too, where
// the screen is narrower than the window's minimum), the join button and its bar stay within
// the window and end where the lists end.
// At the first-start size the progress bar stands below the menu bar, not under it.
TEST_F(MainWindowTest, TheBarIsBelowTheMenuBar) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.pbTranSpace->show();
    EXPECT_GE(window.pbTranSpace->mapTo(&window, QPoint(0, 0)).y(),
              window.menuBar()->geometry().bottom() + 1);
}

TEST_F(MainWindowTest, TheJoinButtonEndsWhereTheListsEnd) {
    window.show();
    for (const double width : {Twips(window.screen()->geometry().width()), 10000.0, 9000.0}) {
        window.SetWindowWidth(width);
        window.Form_Resize();
        const int listEnd = window.lstInputText->geometry().right();
        EXPECT_LT(listEnd, window.width()) << width;
        for (const QWidget* wide : {static_cast<QWidget*>(window.cmdStartPlaitrex),
                                    static_cast<QWidget*>(window.pbTranSpace)}) {
            EXPECT_LE(wide->geometry().right(), listEnd) << width;
            if (window.WindowWidth() < 10000) {
                EXPECT_EQ(wide->geometry().right(), listEnd) << width;
            }
        }
    }
}

// A box stands centred on the window, also before the window shows (a command-line run shows
// it never), and is as wide as its title needs.
TEST_F(MainWindowTest, ABoxIsCentredOnTheWindowAndFitsItsTitle) {
    window.setGeometry(140, 90, 700, 500);
    QtPlatform boxes({});
    boxes.SetOwner(&window);
    const QString title = "Plaitrex Command line file does not exist, a title longer than its text";
    for (const bool shown : {false, true}) {
        if (shown) window.show();
        QRect box;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            box = modal->geometry();
            modal->close();
        });
        boxes.ShowMessage("x", kStyleWarning, title);
        EXPECT_NEAR(box.center().x(), window.geometry().center().x(), 2) << shown;
        EXPECT_NEAR(box.center().y(), window.geometry().center().y(), 2) << shown;
        EXPECT_GE(box.width(), window.fontMetrics().horizontalAdvance(title)) << shown;
    }
}

TEST_F(MainWindowTest, AMinimizedWindowIsLeftAsItIs) {
    window.show();
    window.SetWindowWidth(15000);
    window.SetWindowHeight(7000);
    window.Form_Resize();
    const QSize list = window.lstOutputText->size();
    window.showMinimized();
    window.SetWindowWidth(5000);
    window.Form_Resize();
    if (window.isMinimized()) {
        EXPECT_EQ(window.lstOutputText->size(), list);
        EXPECT_NEAR(window.WindowWidth(), 5000, Twips(1));
    }
}

TEST_F(MainWindowTest, AboutShowsTheVersionAndTheDisclaimer) {
    window.mnuHelpAbout->trigger();
    ASSERT_EQ(platform.messages.size(), 1u);
    const test::ShownMessage& box = platform.messages[0];
    EXPECT_EQ(box.title, "About Plaitrex");
    EXPECT_EQ(box.style, kStyleOk);
    const QStringList lines = box.text.split('\r');
    ASSERT_EQ(lines.size(), 8) << box.text.toStdString();
    EXPECT_EQ(lines[0], "Plaitrex Ver 2.1  Build(33)");
    EXPECT_EQ(lines[1], "Plaitrex(TM)  Freeware");
    EXPECT_EQ(lines[2], "");
    for (int i = 3; i < 7; ++i) {
        EXPECT_TRUE(lines[i].endsWith(' ')) << i;
        EXPECT_GT(lines[i].trimmed().size(), 0) << i;
    }
    EXPECT_FALSE(box.text.contains('\n'));
}

// F1 anywhere in the window does what the menu item does: ask for the page beside the program.
TEST_F(MainWindowTest, HelpOpensThePageBesideTheProgram) {
    test::TempDir folder;
    test::WriteFile(folder / "PlaitrexHelp.htm", "<html></html>");
    platform.programFolder = QString::fromStdString(folder.path().string());
    const QString page = platform.programFolder + "/PlaitrexHelp.htm";
    window.mnuHelpHowToUse->trigger();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.txtOutputFileName->setFocus();
    QTest::keyClick(window.txtOutputFileName, Qt::Key_F1);
    EXPECT_EQ(platform.opened, (std::vector<QString>{page, page}));
    EXPECT_TRUE(platform.messages.empty());
}

// A help page that cannot be shown is said, with its path: missing, unreadable, or with no
// program to show it.
TEST_F(MainWindowTest, AHelpPageThatCannotBeOpenedIsSaid) {
    test::TempDir folder;
    platform.programFolder = QString::fromStdString(folder.path().string());
    const QString page = platform.programFolder + "/PlaitrexHelp.htm";
    const auto helpFails = [&] {
        platform.messages.clear();
        window.mnuHelpHowToUse->trigger();
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, "The help page cannot be opened:\r\n" + page);
        EXPECT_EQ(platform.messages[0].style, kStyleWarning);
    };
    helpFails();  // missing
    EXPECT_TRUE(platform.opened.empty());
    test::WriteFile(folder / "PlaitrexHelp.htm", "<html></html>");
    if (::geteuid() != 0) {
        ::chmod(page.toLocal8Bit().constData(), 0);
        helpFails();
        ::chmod(page.toLocal8Bit().constData(), 0644);
    }
    platform.openSucceeds = false;
    helpFails();  // no browser
    EXPECT_EQ(platform.opened, std::vector<QString>{page});
}

TEST_F(MainWindowTest, AnInstalledProgramFindsThePageInItsShareFolder) {
    test::TempDir prefix;
    std::filesystem::create_directories(prefix.path() / "bin");
    std::filesystem::create_directories(prefix.path() / "share/plaitrex");
    test::WriteFile(prefix / "share/plaitrex/PlaitrexHelp.htm", "<html></html>");
    platform.programFolder = QString::fromStdString(prefix / "bin");
    window.mnuHelpHowToUse->trigger();
    EXPECT_EQ(
        platform.opened,
        std::vector<QString>{QString::fromStdString(prefix / "share/plaitrex/PlaitrexHelp.htm")});
}

}  // namespace
}  // namespace plaitrex
