#include "ui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "ui/accessibility.h"
#include "ui/preview_list.h"
#include "ui/program_icon.h"
#include "version.h"

namespace plaitrex {
namespace {

constexpr double kTwipsPerInch = 1440;

// The size rules, on the outer size of the window, in twips.
constexpr double kMinimumWidth = 10000;
constexpr double kListMargin = 600;
constexpr double kMinimumHeight = 6500;
constexpr double kOutputListAllowance = 4400;

constexpr double kControlPoints = 8.25;
constexpr double kJoinButtonPoints = 9.75;
constexpr double kSmallestControlPoints = 7;
constexpr int kNarrowestStretch = 70;
// Digits stay apart when drawn narrower than letters can be.
constexpr int kNarrowestNumberStretch = 55;
// A line edit keeps this many pixels free on each side of its text.
constexpr int kTextInset = 2;
// Kept free between a count display and the window's right edge.
constexpr double kCountDisplayMargin = 30;
constexpr double kCountDisplayWidth = 495;
constexpr double kJoinButtonWidth = 3855;
constexpr int kRowNumbers = 9;

QFont SansFont(double points = kControlPoints, bool bold = false) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont FixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(kControlPoints);
    font.setStretch(QFont::Unstretched);  // set, so that it is not taken from the window
    return font;
}

// A borderless, right-aligned box in the window's own colour, so that the number reads as a
// label.
QLineEdit* CountDisplay(QWidget* parent) {
    auto* display = new QLineEdit("0", parent);
    display->setFrame(false);
    display->setReadOnly(true);
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display->setFocusPolicy(Qt::NoFocus);
    display->setTextMargins(0, 0, 0, 0);
    QPalette palette = display->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    display->setPalette(palette);
    return display;
}

// Numbers 1 to 9, one under another beside the first rows of a list: the label is too narrow
// for two of them, so the text wraps at every space.
QLabel* RowNumbers(QWidget* parent) {
    auto* label = new QLabel(" 1 2 3 4 5 6 7 8 9", parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    HideFromScreenReaders(label);
    return label;
}

// The width a control leaves for its caption.
int CaptionRoom(const QWidget* widget) {
    const QStyle* style = widget->style();
    if (qobject_cast<const QCheckBox*>(widget)) {
        return widget->width() - style->pixelMetric(QStyle::PM_IndicatorWidth) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    }
    if (qobject_cast<const QPushButton*>(widget)) {
        return widget->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
    }
    if (qobject_cast<const QLineEdit*>(widget)) {
        return widget->contentsRect().width() - 2 * kTextInset;
    }
    return widget->width();
}

QString Caption(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) return field->text();
    return qobject_cast<const QLabel*>(widget)->text();
}

// Draws a caption narrower, and failing that smaller, until it fits its control.
void FitCaption(QWidget* widget, int narrowestStretch = kNarrowestStretch) {
    for (int stretch = QFont::Unstretched; stretch >= narrowestStretch; stretch -= 5) {
        for (double points = kControlPoints; points >= kSmallestControlPoints; points -= 0.25) {
            QFont font = SansFont(points);
            font.setStretch(stretch);
            widget->setFont(font);
            if (widget->fontMetrics().horizontalAdvance(Caption(widget)) <= CaptionRoom(widget)) {
                return;
            }
        }
    }
}

// Makes a count display as wide as its number needs, from narrowest up to right (in pixels,
// exclusive), so that the number stays beside its caption; a number wider than that room is
// drawn narrower, then smaller.
void FitCountDisplay(QLineEdit* display, int right, int narrowest) {
    const int wanted = QFontMetrics(SansFont()).horizontalAdvance(display->text()) + 2 * kTextInset;
    const int room = std::max(right - display->x(), narrowest);
    display->resize(std::clamp(wanted, narrowest, room), display->height());
    FitCaption(display, kNarrowestNumberStretch);
}

}  // namespace

void CheckBox::nextCheckState() { SetValue(Value() == 1 ? 0 : 1); }

int CheckBox::Value() const {
    switch (checkState()) {
        case Qt::Unchecked:
            return 0;
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
    }
    return 0;
}

void CheckBox::SetValue(int value) {
    setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

frmPlaitrex::frmPlaitrex(Platform& platform, FileDialog& dialog)
    : dlgWinDialog(dialog), platform_(platform) {
    QIcon icon;
    for (int size : {16, 32}) icon.addPixmap(QPixmap::fromImage(ProgramIcon(size)));
    setWindowIcon(icon);
    setCentralWidget(new QWidget(this));
    CreateMenus();
    CreateControls();
    Connect();
}

// Frames first, so that they are drawn behind the controls that lie over them.
void frmPlaitrex::CreateControls() {
    QWidget* client = centralWidget();
    client->setFont(SansFont());
    frmMulti = new QGroupBox("Multi Lines", client);
    frmMinWidth = new QGroupBox("Minimum Line", client);
    frmTranslate = new QGroupBox("Non-Printing", client);

    txtMultiLines = new QLineEdit("2", client);
    txtMultiLines->setToolTip(
        "Number of multi-lines from input file to merge into 1 line of output file");
    updUpDownLines = new UpDown(txtMultiLines, client);
    chkSpacePad = new CheckBox("Space Pad", client);
    chkSpacePad->setToolTip("Insert a Space between the multi-line segments of the output line");
    chkMinWidth = new CheckBox("Width", client);
    chkMinWidth->setToolTip("Pad short lines with spaces");
    txtMinWidth = new QLineEdit("128", client);
    txtMinWidth->setAlignment(Qt::AlignRight);
    txtMinWidth->setToolTip("Lines shorter than this are padded with spaces");
    chkTranTo = new CheckBox("Tran to", client);
    chkTranTo->setToolTip("Translate non-printing characters to ...");
    chkTranSpace = new CheckBox("Space", client);
    chkTranSpace->setToolTip("Translate non-printing characters to spaces");
    txtTranChar = new QLineEdit("#", client);
    txtTranChar->setToolTip("Translate non-printing characters to this Char");
    lblTranChar = new QLabel(" Char", frmTranslate);
    lblTranChar->setToolTip("Translate non-printing characters to this Char");
    pbTranSpace = new QProgressBar(client);
    pbTranSpace->setTextVisible(false);
    pbTranSpace->hide();
    cmdStartPlaitrex = new QPushButton("Join Lines", client);
    cmdStartPlaitrex->setFont(SansFont(kJoinButtonPoints, true));
    cmdStartPlaitrex->setToolTip("Start the MultiLine/Append operation - write output file.");

    cmdInputFile = new QPushButton("InputFile", client);
    cmdInputFile->setToolTip("File selection dialog for Input File");
    chkUnixLF = new CheckBox("Unix (LF)", client);
    chkUnixLF->setToolTip(
        "Lines of the input end at LF (a CR right before it is dropped); merged lines end with LF");
    lblInputFileName = new QLabel("InputFileName", client);
    lblInputFileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblLinesIn = new QLabel("Lines In ", client);
    lblLinesIn->setAlignment(Qt::AlignRight | Qt::AlignTop);
    txtLinesIn = CountDisplay(client);
    lblInputLineNum = RowNumbers(client);
    lstInputText = new PreviewList(client);
    lstInputText->addItem("lstInputText");  // what the list shows until the startup clears it

    cmdOutputFile = new QPushButton("OutputFile", client);
    cmdOutputFile->setToolTip("File selection dialog for Output File");
    txtOutputFileName = new QLineEdit("OutputFileName", client);
    txtOutputFileName->setToolTip("Edit the path and filename for the Output File");
    chkAppendFile = new CheckBox("Append", client);
    chkAppendFile->setToolTip(
        "Append the Output File to a previous Output File - Else write a new Output File");
    lblLinesOut = new QLabel("Lines Out ", client);
    lblLinesOut->setAlignment(Qt::AlignRight | Qt::AlignTop);
    txtLinesOut = CountDisplay(client);
    lblTotalLinesOut = new QLabel("Total Out ", client);
    lblTotalLinesOut->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblTotalLinesOut->setToolTip("Total number of lines output to an appended file");
    txtTotalLinesOut = CountDisplay(client);
    txtTotalLinesOut->setToolTip("Total number of lines output to an appended file");
    lblOutputLineNum = RowNumbers(client);
    lstOutputText = new PreviewList(client);
    QPalette tipColours = lstOutputText->palette();
    tipColours.setColor(QPalette::Base, tipColours.color(QPalette::ToolTipBase));
    tipColours.setColor(QPalette::Text, tipColours.color(QPalette::ToolTipText));
    lstOutputText->setPalette(tipColours);

    Place(frmMulti, 120, 0, 1815, 735);
    Place(updUpDownLines, 240, 240, 240, 375);
    Place(txtMultiLines, 480, 300, 375, 315);
    Place(chkSpacePad, 960, 210, 855, 435);
    Place(frmMinWidth, 2040, 0, 1455, 735);
    Place(chkMinWidth, 2160, 240, 735, 315);
    Place(txtMinWidth, 2880, 240, 495, 285);
    Place(frmTranslate, 3600, 0, 2055, 735);
    Place(chkTranTo, 3720, 240, 1095, 315);
    Place(chkTranSpace, 4680, 120, 855, 255);
    Place(txtTranChar, 4680, 360, 255, 285);
    Place(lblTranChar, 1320, 360, 375, 255);  // inside frmTranslate
    Place(pbTranSpace, 5880, 0, kJoinButtonWidth, 135);
    Place(cmdStartPlaitrex, 5880, 240, kJoinButtonWidth, 375);
    Place(cmdInputFile, 240, 840, 975, 375);
    Place(chkUnixLF, 5880, 840, 1080, 195);
    Place(lblInputFileName, 1320, 840, 4455, 375);
    Place(lblLinesIn, 7080, 840, 615, 255);
    Place(txtLinesIn, 7800, 840, kCountDisplayWidth, 195);
    Place(lblInputLineNum, 0, 1200, 255, 1935);
    Place(lstInputText, 360, 1200, 9375, 1920);
    Place(cmdOutputFile, 240, 3360, 975, 375);
    Place(txtOutputFileName, 1320, 3360, 4455, 285);
    Place(chkAppendFile, 5880, 3360, 855, 195);
    Place(lblLinesOut, 6960, 3360, 735, 255);
    Place(txtLinesOut, 7800, 3360, kCountDisplayWidth, 195);
    Place(lblTotalLinesOut, 8520, 3360, 735, 255);
    Place(txtTotalLinesOut, 9240, 3360, kCountDisplayWidth, 195);
    Place(lblOutputLineNum, 0, 3720, 255, 1935);
    Place(lstOutputText, 360, 3720, 9375, 1710);
    NameForScreenReaders();
    // A file dropped anywhere on the window is the input, also over a text field.
    setAcceptDrops(true);
    for (QLineEdit* field : client->findChildren<QLineEdit*>()) field->setAcceptDrops(false);
    // Enter or Return on a focused button presses it, as Space does.
    for (QPushButton* button : client->findChildren<QPushButton*>()) button->setAutoDefault(true);
    FitCaptions();
    FitCheckBoxes();
    FitRowNumbers();
    resize(PixelsX(10080), PixelsY(5595) + menuBar()->sizeHint().height());
}

// What a screen reader says for each control: its caption (a check box, a button, the input
// file's path), or the caption beside it; a count display says its number too. The tooltips
// stay descriptions.
void frmPlaitrex::NameForScreenReaders() {
    const std::pair<QWidget*, const char*> names[] = {
        {txtMultiLines, "Multi Lines"},          {txtMinWidth, "Minimum Line Width"},
        {txtTranChar, "Replacement Char"},       {pbTranSpace, "Translation Progress"},
        {lstInputText, "Input Preview"},         {txtOutputFileName, "Output File Name"},
        {lstOutputText, "Output Preview"},
    };
    for (const auto& [widget, name] : names) widget->setAccessibleName(name);
    const std::pair<QLineEdit*, QString> counts[] = {
        {txtLinesIn, "Lines In"}, {txtLinesOut, "Lines Out"}, {txtTotalLinesOut, "Total Out"}};
    for (const auto& [display, caption] : counts) {
        const auto name = [display = display, caption = caption] {
            display->setAccessibleName((caption + " " + display->text()).trimmed());
        };
        name();
        connect(display, &QLineEdit::textChanged, display, name);
    }
}

// The count displays were made for five digits, and a count can have ten. Each may take the
// free room beside it, up to the next control shown or near the window's edge.
void frmPlaitrex::PlaceCountDisplays() {
    const int edge = width() - PixelsX(kCountDisplayMargin);
    const int narrowest = PixelsX(kCountDisplayWidth);
    const bool totalShown = !txtTotalLinesOut->isHidden();
    FitCountDisplay(txtLinesIn, edge, narrowest);
    FitCountDisplay(txtLinesOut, totalShown ? lblTotalLinesOut->x() : edge, narrowest);
    txtTotalLinesOut->move(lblTotalLinesOut->geometry().right() + 1, txtTotalLinesOut->y());
    FitCountDisplay(txtTotalLinesOut, edge, 1);
}

// The controls keep their sizes, which were made for a narrow font. Where the desktop's font
// is wider, a caption that does not fit is drawn narrower (and, failing that, smaller).
void frmPlaitrex::FitCaptions() {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             chkSpacePad, chkMinWidth, chkTranTo, chkTranSpace, lblTranChar, cmdInputFile,
             chkUnixLF, lblLinesIn, cmdOutputFile, chkAppendFile, lblLinesOut, lblTotalLinesOut}) {
        FitCaption(widget);
    }
}

// Some boxes were made lower than the square a check box draws: such a box grows downwards, from
// the same top-left place, until its square and caption fit.
void frmPlaitrex::FitCheckBoxes() {
    for (CheckBox* box : centralWidget()->findChildren<CheckBox*>()) {
        box->resize(box->width(), std::max(box->height(), box->sizeHint().height()));
    }
}

// The row numbers stand beside the first nine rows of their list, so the lists and the
// numbers share one fixed-pitch font, small enough for nine rows to fit the labels.
void frmPlaitrex::FitRowNumbers() {
    QFont font = FixedFont();
    while (QFontMetrics(font).lineSpacing() * kRowNumbers > lblInputLineNum->height() &&
           font.pointSizeF() > kSmallestControlPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{lblInputLineNum, lstInputText,
                                                           lblOutputLineNum, lstOutputText}) {
        widget->setFont(font);
    }
}

void frmPlaitrex::CreateMenus() {
    mnuFile = menuBar()->addMenu("&File");
    mnuFileInput = mnuFile->addAction("&Input File...");
    mnuFileInput->setShortcut(Qt::CTRL | Qt::Key_O);
    mnuFileOutput = mnuFile->addAction("&Output File...");
    mnuFileExit = mnuFile->addAction("E&xit");
    mnuFileExit->setShortcut(Qt::CTRL | Qt::Key_Q);
    mnuOptions = menuBar()->addMenu("&Options");
    mnuOptionsSeparator = mnuOptions->addMenu("&Separator");
    auto* separators = new QActionGroup(this);  // exactly one is checked
    for (QAction** item : {&mnuSeparatorSpace, &mnuSeparatorTab, &mnuSeparatorComma,
                           &mnuSeparatorSemicolon, &mnuSeparatorOther}) {
        const char* captions[] = {"&Space", "&Tab", "&Comma", "Se&micolon", "&Other..."};
        *item = mnuOptionsSeparator->addAction(captions[separators->actions().size()]);
        (*item)->setCheckable(true);
        separators->addAction(*item);
    }
    mnuSeparatorSpace->setChecked(true);
    mnuOptionsQuote = mnuOptions->addAction("&Quote Fields (CSV)");
    mnuOptionsQuote->setCheckable(true);
    mnuHelp = menuBar()->addMenu("&Help");
    mnuHelpHowToUse = mnuHelp->addAction("How to use");
    mnuHelpHowToUse->setShortcut(Qt::Key_F1);
    mnuHelpAbout = mnuHelp->addAction("&About");
}

void frmPlaitrex::Connect() {
    connect(chkTranTo, &QCheckBox::stateChanged, this, &frmPlaitrex::chkTranTo_Click);
    connect(chkTranSpace, &QCheckBox::stateChanged, this, &frmPlaitrex::chkTranSpace_Click);
    connect(chkMinWidth, &QCheckBox::stateChanged, this, &frmPlaitrex::chkMinWidth_Click);
    connect(chkAppendFile, &QCheckBox::stateChanged, this, &frmPlaitrex::chkAppendFile_Click);
    for (QLineEdit* display : {txtLinesIn, txtLinesOut, txtTotalLinesOut}) {
        connect(display, &QLineEdit::textChanged, this, &frmPlaitrex::PlaceCountDisplays);
    }
    connect(txtTranChar, &QLineEdit::textChanged, this, &frmPlaitrex::txtTranChar_Change);
    connect(txtMinWidth, &QLineEdit::textChanged, this, &frmPlaitrex::RebuildPreview);
    connect(chkSpacePad, &QCheckBox::stateChanged, this, &frmPlaitrex::chkSpacePad_Click);
    connect(chkUnixLF, &QCheckBox::stateChanged, this, &frmPlaitrex::RebuildPreview);
    connect(updUpDownLines, &UpDown::Changed, this, &frmPlaitrex::txtMultiLines_Change);
    connect(txtMultiLines, &QLineEdit::editingFinished, this, &frmPlaitrex::txtMultiLines_Change);
    connect(cmdInputFile, &QPushButton::clicked, this, &frmPlaitrex::cmdInputFile_Click);
    connect(cmdOutputFile, &QPushButton::clicked, this, &frmPlaitrex::cmdOutputFile_Click);
    connect(cmdStartPlaitrex, &QPushButton::clicked, this, &frmPlaitrex::cmdStartPlaitrex_Click);
    connect(mnuFileInput, &QAction::triggered, this, &frmPlaitrex::cmdInputFile_Click);
    connect(mnuFileOutput, &QAction::triggered, this, &frmPlaitrex::cmdOutputFile_Click);
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuSeparatorSpace, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorSpace_Click);
    connect(mnuSeparatorTab, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorTab_Click);
    connect(mnuSeparatorComma, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorComma_Click);
    connect(mnuSeparatorSemicolon, &QAction::triggered, this,
            &frmPlaitrex::mnuSeparatorSemicolon_Click);
    connect(mnuSeparatorOther, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorOther_Click);
    connect(mnuOptionsQuote, &QAction::triggered, this, &frmPlaitrex::mnuOptionsQuote_Click);
    connect(mnuHelpHowToUse, &QAction::triggered, this, &frmPlaitrex::mnuHelpHowToUse_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmPlaitrex::mnuHelpAbout_Click);
}

void frmPlaitrex::Place(QWidget* widget, int left, int top, int width, int height) const {
    widget->setGeometry(PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height));
}

int frmPlaitrex::PixelsX(double twips) const {
    return static_cast<int>(std::lround(twips * logicalDpiX() / kTwipsPerInch));
}
int frmPlaitrex::PixelsY(double twips) const {
    return static_cast<int>(std::lround(twips * logicalDpiY() / kTwipsPerInch));
}
double frmPlaitrex::TwipsX(int pixels) const { return pixels * kTwipsPerInch / logicalDpiX(); }
double frmPlaitrex::TwipsY(int pixels) const { return pixels * kTwipsPerInch / logicalDpiY(); }

// What the frame adds to the client size; nothing where the platform reports no frame.
QSize frmPlaitrex::FrameExtra() const { return frameGeometry().size() - size(); }

double frmPlaitrex::WindowTop() const { return TwipsY(frameGeometry().top()); }
double frmPlaitrex::WindowLeft() const { return TwipsX(frameGeometry().left()); }
double frmPlaitrex::WindowWidth() const { return TwipsX(frameGeometry().width()); }
double frmPlaitrex::WindowHeight() const { return TwipsY(frameGeometry().height()); }

void frmPlaitrex::SetWindowTop(double twips) { move(pos().x(), PixelsY(twips)); }
void frmPlaitrex::SetWindowLeft(double twips) { move(PixelsX(twips), pos().y()); }

// Sizes are rounded up to whole pixels, so that a window set to a minimum is not below it.
void frmPlaitrex::SetWindowWidth(double twips) {
    resize(
        static_cast<int>(std::ceil(twips * logicalDpiX() / kTwipsPerInch)) - FrameExtra().width(),
        height());
    if (FrameExtra().isNull()) askedOuterSize_ = size();
}

void frmPlaitrex::SetWindowHeight(double twips) {
    resize(width(), static_cast<int>(std::ceil(twips * logicalDpiY() / kTwipsPerInch)) -
                        FrameExtra().height());
    if (FrameExtra().isNull()) askedOuterSize_ = size();
}

// A window manager adds its frame only once the window is shown; a size asked for before
// that is meant as the outer size, so the client shrinks by the frame once it is known.
void frmPlaitrex::ApplyOuterSizeOnceFramed() {
    if (askedOuterSize_.isEmpty() || FrameExtra().isNull()) return;
    const QSize outer = askedOuterSize_;
    askedOuterSize_ = {};
    resize(outer - FrameExtra());
}

void frmPlaitrex::Form_Resize() {
    if (isMinimized()) return;
    // On a screen narrower than the minimum (a small one, or a large scale), the screen wins,
    // as it does for the height.
    const double screenWidth = TwipsX(screen()->geometry().width());
    if (WindowWidth() < std::min(kMinimumWidth, screenWidth)) {
        SetWindowWidth(std::min(kMinimumWidth, screenWidth));
    }
    if (WindowWidth() > screenWidth) {  // and then it stands at the screen's left edge
        SetWindowWidth(screenWidth);
        move(screen()->geometry().left(), pos().y());
    }
    lstInputText->resize(PixelsX(WindowWidth() - kListMargin), lstInputText->height());
    lstOutputText->resize(lstInputText->width(), lstOutputText->height());
    // In a window narrowed by its screen, the join button and its bar end where the lists do.
    for (QWidget* wide : std::initializer_list<QWidget*>{pbTranSpace, cmdStartPlaitrex}) {
        const int room = lstInputText->geometry().right() + 1 - wide->x();
        wide->resize(std::min(PixelsX(kJoinButtonWidth), room), wide->height());
    }
    PlaceCountDisplays();
    if (WindowHeight() < kMinimumHeight) SetWindowHeight(kMinimumHeight);
    const double screenHeight = TwipsY(screen()->geometry().height());
    if (WindowHeight() > screenHeight) SetWindowHeight(screenHeight);
    // The allowance was made for a thin title bar; where the desktop's is taller, the list
    // stops at the window's bottom edge instead of running off it.
    const int room = height() - centralWidget()->y() - lstOutputText->y();
    lstOutputText->resize(lstOutputText->width(),
                          std::min(PixelsY(WindowHeight() - kOutputListAllowance), room));
}

void frmPlaitrex::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ApplyOuterSizeOnceFramed();
    Form_Resize();
}

void frmPlaitrex::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    ApplyOuterSizeOnceFramed();
}

void frmPlaitrex::closeEvent(QCloseEvent* event) {
    emit Unload();
    event->accept();
}

// A drag the window cannot take is left unaccepted, so the desktop shows the "not allowed"
// pointer.
void frmPlaitrex::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedInputFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmPlaitrex::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedInputFile(event->mimeData()).isEmpty()) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
}

void frmPlaitrex::dropEvent(QDropEvent* event) {
    const QString path = DroppedInputFile(event->mimeData());
    if (path.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    OpenInputFile(path);
}

}  // namespace plaitrex
