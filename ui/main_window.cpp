/*
 * Builds the main window, connects its controls to their handlers, and answers the events that
 * reach the window itself: a frame's Alt key, a file dragged onto it, and its closing. The
 * constructor makes the menus, then the controls, then the connections, and each step uses what
 * the one before it made. Place gives the controls their rectangles and keeps them in placed_,
 * from which later changes of the layout start. Loads and joins go through runs_, whose signals
 * come back to the window's feedback functions; a dropped file joins that same path through
 * OpenInputFile.
 */
#include "ui/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>

#include "ui/accessibility.h"
#include "ui/preview_list.h"
#include "ui/program_icon.h"
#include "ui/window_layout.h"

namespace plaitrex {
namespace {

// A borderless, right-aligned box in the window's own colour, so that the number reads as a
// label.
QLineEdit* CountDisplay(QWidget* parent) {
    // A read-only line edit rather than a label, because its textChanged signal drives the spoken
    // name and PlaceCountDisplays. Without focus it is no stop for the Tab key.
    auto* display = new QLineEdit("0", parent);
    display->setFrame(false);
    display->setReadOnly(true);
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display->setFocusPolicy(Qt::NoFocus);
    display->setTextMargins(0, 0, 0, 0);
    QPalette palette = display->palette();
    // A line edit fills itself with Base, so Base takes the Window colour; the change is made on a
    // copy of the palette and has to be set back.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    display->setPalette(palette);
    return display;
}

}  // namespace

// The order matters: CreateControls asks centralWidget() for the parent of the controls and the
// menu bar for its height, so both must be there first. Connect comes last because it uses the
// pointers the other two fill in, and because the texts and marks set while building then run no
// handler of the window.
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

// The controls outlive the window's own members (a widget deletes its children last): a field
// that loses the focus as it goes would otherwise call a handler on members already gone.
frmPlaitrex::~frmPlaitrex() {
    // The search goes down through all levels, so it also reaches lblTranChar inside its frame and
    // the actions in the submenus. Only connections whose receiver is the window are cut; those
    // between two controls stay.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// Frames first, so that they are drawn behind the controls that lie over them.
void frmPlaitrex::CreateControls() {
    QWidget* client = centralWidget();
    // Set on the parent before any control exists: the children inherit it, except where one sets
    // a font of its own, as the join button does.
    client->setFont(SansFont());
    // The frames' Alt keys lead to the fields that lie over them (see eventFilter).
    frmMulti = new QGroupBox("&Multi Lines", client);
    frmMinWidth = new QGroupBox("Minimum &Line", client);
    frmTranslate = new QGroupBox("Non-Printing", client);

    txtMultiLines = new QLineEdit(QString::number(kDefaultLinesMerged), client);
    txtMultiLines->setToolTip(kMultiLinesTip);
    updUpDownLines = new UpDown(txtMultiLines, client);
    chkSpacePad = new CheckBox("Space &Pad", client);
    chkSpacePad->setToolTip("Insert a Space between the multi-line segments of the output line");
    chkMinWidth = new CheckBox("&Width", client);
    chkMinWidth->setToolTip("Pad short lines with spaces");
    txtMinWidth = new QLineEdit(QString::number(kDefaultMinWidth), client);
    txtMinWidth->setAlignment(Qt::AlignRight);
    txtMinWidth->setToolTip("Lines shorter than this are padded with spaces");
    chkTranTo = new CheckBox("T&ran to", client);
    chkTranTo->setToolTip("Translate non-printing characters to ...");
    chkTranSpace = new CheckBox("&Space", client);
    chkTranSpace->setToolTip("Translate non-printing characters to spaces");
    txtTranChar = new QLineEdit(kDefaultFillChar, client);
    txtTranChar->setToolTip("Translate non-printing characters to this Char");
    // The one control here whose parent is a frame instead of the client, so its place is counted
    // from the frame's corner.
    lblTranChar = new QLabel(" &Char", frmTranslate);
    // A label takes no focus itself: as its buddy, the field gets the focus when Alt+C is pressed.
    lblTranChar->setBuddy(txtTranChar);
    lblTranChar->setToolTip("Translate non-printing characters to this Char");
    pbTranSpace = new QProgressBar(client);
    pbTranSpace->setTextVisible(false);
    pbTranSpace->hide();
    // One button with several captions: it reads Cancel once a run has lasted a moment, and
    // cmdStartPlaitrex_Click then cancels instead of starting. A caption set here is therefore
    // only the first one.
    cmdStartPlaitrex = new QPushButton("&Join Lines", client);
    cmdStartPlaitrex->setFont(SansFont(kJoinButtonPoints, true));
    cmdStartPlaitrex->setToolTip(kJoinButtonTip);
    lblStatus = new QLabel(client);
    lblStatus->hide();
    TellAsNotification(lblStatus);

    cmdInputFile = new QPushButton("&InputFile", client);
    cmdInputFile->setToolTip("File selection dialog for Input File");
    chkUnixLF = new CheckBox("&Unix (LF)", client);
    chkUnixLF->setToolTip(
        "Lines of the input end at LF (a CR right before it is dropped); merged lines end with LF");
    lblInputFileName = new PathLabel("InputFileName", client);
    lblInputFileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblInputEncoding = new QLabel(client);
    lblInputEncoding->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Hidden until ShowInputEncoding has something other than plain UTF-8 to name. It gets no
    // rectangle from Place either: that function cuts one from the right end of the path's.
    lblInputEncoding->hide();
    lblLinesIn = new QLabel("Lines In ", client);
    lblLinesIn->setAlignment(Qt::AlignRight | Qt::AlignTop);
    txtLinesIn = CountDisplay(client);
    lblInputLineNum = new RowNumbers(client);
    lstInputText = new PreviewList(client);
    // what the list shows until the startup clears it
    lstInputText->Show(1, [](int) { return QString("lstInputText"); });

    cmdOutputFile = new QPushButton("Outpu&tFile", client);
    cmdOutputFile->setToolTip("File selection dialog for Output File");
    txtOutputFileName = new QLineEdit("OutputFileName", client);
    txtOutputFileName->setToolTip("Edit the path and filename for the Output File");
    chkAppendFile = new CheckBox("&Append", client);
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
    lblOutputLineNum = new RowNumbers(client);
    lstOutputText = new PreviewList(client);
    // Base and Text are changed together, as a pair made to be read on each other; the tooltip
    // background under the ordinary text colour could be unreadable in some desktop themes.
    QPalette tipColours = lstOutputText->palette();
    tipColours.setColor(QPalette::Base, tipColours.color(QPalette::ToolTipBase));
    tipColours.setColor(QPalette::Text, tipColours.color(QPalette::ToolTipText));
    lstOutputText->setPalette(tipColours);

    // The numbers are layout units, which Place turns into pixels for each axis. From top to
    // bottom there are three bands: the options from 0 to 735, the input from 840 with its list
    // ending at 1200 + 1920 = 3120, and the output from 3360 with its list ending at 3720 + 1710 =
    // 5430, inside a client height of 5595.
    Place(frmMulti, 120, 0, 1815, 735);
    // The arrows end at 240 + 240 = 480, where the count field begins, and both end at the same
    // height: 240 + 375 and 300 + 315 are 615. Moving one means moving the other.
    Place(updUpDownLines, 240, 240, 240, 375);
    Place(txtMultiLines, 480, 300, 375, 315);
    Place(chkSpacePad, 960, 210, 855, 435);
    Place(frmMinWidth, 2040, 0, 1455, 735);
    Place(chkMinWidth, 2160, 240, 735, 315);
    Place(txtMinWidth, 2880, 240, 495, 285);
    // Space and Char stand in one row with Tran to, inside their frame.
    Place(frmTranslate, 3600, 0, 2940, 735);
    Place(chkTranTo, 3720, 240, 1095, 315);
    Place(chkTranSpace, 4860, 240, 855, 315);
    Place(txtTranChar, 5760, 240, 255, 285);
    // Counted from the frame's left edge at 3600, this is 3600 + 2445 = 6045 in the client, just
    // right of the field, which ends at 5760 + 255 = 6015. A move of the frame takes the label
    // along, but not the field.
    Place(lblTranChar, 2445, 255, 375, 255);  // inside frmTranslate
    // Bar, button and status line share one column. The button ends at 240 + 375 = 615, where the
    // status line starts, and that ends at 615 + 225 = 840, level with the top of the input row,
    // so there is no height to spare.
    Place(pbTranSpace, kJoinButtonLeft, 0, kJoinButtonWidth, 135);
    Place(cmdStartPlaitrex, kJoinButtonLeft, 240, kJoinButtonWidth, 375);
    Place(lblStatus, kJoinButtonLeft, 615, kJoinButtonWidth, 225);
    Place(cmdInputFile, 240, 840, 975, 375);
    Place(chkUnixLF, 5880, 840, 1080, 195);
    // This is the path's full width. ShowInputEncoding starts from this rectangle each time, not
    // from the label's current one, so that repeated loads do not narrow the path further and
    // further.
    Place(lblInputFileName, 1320, 840, 4455, 375);
    Place(lblLinesIn, 7080, 840, 615, 255);
    Place(txtLinesIn, 7800, 840, kCountDisplayWidth, 195);
    Place(lblInputLineNum, 0, 1200, 255, 1935);
    Place(lstInputText, kListLeft, 1200, 9375, 1920);
    Place(cmdOutputFile, 240, 3360, 975, 375);
    Place(txtOutputFileName, 1320, 3360, 4455, 285);
    Place(chkAppendFile, 5880, 3360, 855, 195);
    Place(lblLinesOut, 6960, 3360, 735, 255);
    Place(txtLinesOut, 7800, 3360, kCountDisplayWidth, 195);
    Place(lblTotalLinesOut, 8520, 3360, 735, 255);
    Place(txtTotalLinesOut, 9240, 3360, kCountDisplayWidth, 195);
    Place(lblOutputLineNum, 0, 3720, 255, 1935);
    Place(lstOutputText, kListLeft, 3720, 9375, 1710);
    NameForScreenReaders();
    // A file dropped anywhere on the window is the input, also over a text field.
    setAcceptDrops(true);
    // A line edit that accepts drops would take the drag itself and insert it as text. Switched
    // off, it lets the event go up to the window.
    for (QLineEdit* field : client->findChildren<QLineEdit*>()) field->setAcceptDrops(false);
    // Enter or Return on a focused button presses it, as Space does.
    for (QPushButton* button : client->findChildren<QPushButton*>()) button->setAutoDefault(true);
    FitCaptions();
    FitCheckBoxes();
    FitRowNumbers();
    // The layout's height is that of the client area alone. The menu bar takes its room from the
    // window, so its height is added; otherwise the lower end of the output list could be cut off.
    resize(PixelsX(10080), PixelsY(5595) + menuBar()->sizeHint().height());
}

// What a screen reader says for each control: its caption (a check box, a button, the input
// file's path), or the caption beside it; a count display says its number too. The tooltips
// stay descriptions.
void frmPlaitrex::NameForScreenReaders() {
    const std::pair<QWidget*, const char*> names[] = {
        {txtMultiLines, "Multi Lines"},    {txtMinWidth, "Minimum Line Width"},
        {txtTranChar, "Replacement Char"}, {pbTranSpace, "Translation Progress"},
        {lstInputText, "Input Preview"},   {txtOutputFileName, "Output File Name"},
        {lstOutputText, "Output Preview"}, {lblInputEncoding, "Input Encoding"},
    };
    // The progress bar's name holds only until the first progress report: RunProgress then
    // replaces it with the stage, such as Loading.
    for (const auto& [widget, name] : names) widget->setAccessibleName(name);
    const std::pair<QLineEdit*, QString> counts[] = {
        {txtLinesIn, "Lines In"}, {txtLinesOut, "Lines Out"}, {txtTotalLinesOut, "Total Out"}};
    for (const auto& [display, caption] : counts) {
        // The captures are copies, because the array and the loop's names are gone by the time the
        // text changes. With the text 12 the name becomes "Lines In 12"; with an empty text, as
        // after a reset of the total, the trimming leaves "Total Out" without a space at its end.
        const auto name = [display = display, caption = caption] {
            display->setAccessibleName((caption + " " + display->text()).trimmed());
        };
        // Called once by hand, since the first "0" was set before the connection and gives no
        // signal.
        name();
        // The display is the receiver too, so the connection ends with it and uses no member of
        // the window.
        connect(display, &QLineEdit::textChanged, display, name);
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
    // The table holds the addresses of the window's members, so that the loop can store each new
    // action in its member and the handlers can find it there later.
    const std::pair<QAction**, const char*> items[] = {
        {&mnuSeparatorSpace, "&Space"},    {&mnuSeparatorTab, "&Tab"},
        {&mnuSeparatorComma, "&Comma"},    {&mnuSeparatorSemicolon, "Se&micolon"},
        {&mnuSeparatorOther, "&Other..."},
    };
    for (const auto& [item, caption] : items) {
        *item = mnuOptionsSeparator->addAction(caption);
        (*item)->setCheckable(true);
        separators->addAction(*item);
    }
    // The group lets no two be checked but starts with none, so the first mark is set by hand.
    // setChecked emits toggled and not triggered: code can move a mark without running the Click
    // handlers, which are connected to triggered.
    mnuSeparatorSpace->setChecked(true);
    mnuOptionsQuote = mnuOptions->addAction("&Quote Fields (CSV)");
    mnuOptionsQuote->setCheckable(true);
    mnuOptionsQuote->setEnabled(false);  // as Space Pad, clear until the settings set it
    mnuOptionsRecords = mnuOptions->addMenu("&Records");
    auto* records = new QActionGroup(this);  // exactly one is checked
    // The first pair spells out its type, and the bare braces after it take the same one; a new
    // entry placed first has to carry the std::pair.
    for (auto [item, caption] : {std::pair{&mnuRecordsLines, "Every &N Lines"},
                                 {&mnuRecordsBlank, "Ending at a &Blank Line"},
                                 {&mnuRecordsStart, "Starting at a &Line Like..."}}) {
        *item = mnuOptionsRecords->addAction(caption);
        (*item)->setCheckable(true);
        records->addAction(*item);
    }
    mnuRecordsLines->setChecked(true);
    mnuOptionsEncoding = mnuOptions->addMenu("&Encoding");
    // Left out of the group below on purpose of the marks: checking it does not clear the encoding
    // marked there, so at the start both Automatic and Windows-1252 are checked.
    mnuEncodingAutomatic = mnuOptionsEncoding->addAction("&Automatic");
    mnuEncodingAutomatic->setCheckable(true);
    mnuEncodingAutomatic->setChecked(true);
    mnuOptionsEncoding->addSeparator();
    auto* encodings = new QActionGroup(this);  // exactly one is checked
    // The Alt keys within this menu differ from one another, which is why the Windows entries use
    // their last digits: 2, 0 and 1. The captions are also quoted in the input's tooltip, where
    // ShowInputEncoding takes the & out.
    for (auto [item, caption] : {std::pair{&mnuEncodingUtf8, "UTF-&8"},
                                 {&mnuEncodingUtf16LE, "UTF-16 &LE"},
                                 {&mnuEncodingUtf16BE, "UTF-16 &BE"},
                                 {&mnuEncodingWindows1252, "Western (Windows-125&2)"},
                                 {&mnuEncodingWindows1250, "Central European (Windows-125&0)"},
                                 {&mnuEncodingWindows1251, "Cyrillic (Windows-125&1)"},
                                 {&mnuEncodingIso885915, "Western (ISO-8859-1&5)"},
                                 {&mnuEncodingOther, "&Other..."}}) {
        *item = mnuOptionsEncoding->addAction(caption);
        (*item)->setCheckable(true);
        encodings->addAction(*item);
    }
    mnuEncodingWindows1252->setChecked(true);
    mnuHelp = menuBar()->addMenu("&Help");
    mnuHelpHowToUse = mnuHelp->addAction("How to use");
    mnuHelpHowToUse->setShortcut(Qt::Key_F1);
    mnuHelpAbout = mnuHelp->addAction("&About");
}

// Slots connected to the same signal run in the order of their connection, so a check box's own
// handler, or RebuildPreview, runs before HideStatus.
void frmPlaitrex::Connect() {
    lblInputLineNum->Follow(lstInputText);
    lblOutputLineNum->Follow(lstOutputText);
    // The filter sees the frames' events before the frames do, which lets eventFilter replace
    // their own answer to the Alt key.
    frmMulti->installEventFilter(this);
    frmMinWidth->installEventFilter(this);
    connect(chkTranTo, &QCheckBox::stateChanged, this, &frmPlaitrex::chkTranTo_Click);
    connect(chkTranSpace, &QCheckBox::stateChanged, this, &frmPlaitrex::chkTranSpace_Click);
    connect(chkMinWidth, &QCheckBox::stateChanged, this, &frmPlaitrex::chkMinWidth_Click);
    connect(chkAppendFile, &QCheckBox::stateChanged, this, &frmPlaitrex::chkAppendFile_Click);
    for (QLineEdit* display : {txtLinesIn, txtLinesOut, txtTotalLinesOut}) {
        connect(display, &QLineEdit::textChanged, this, &frmPlaitrex::PlaceCountDisplays);
    }
    connect(txtTranChar, &QLineEdit::textChanged, this, &frmPlaitrex::txtTranChar_Change);
    // The width rebuilds the preview at each keystroke, while a typed count waits for Enter or the
    // loss of focus. JoinLoadedText therefore compares the count with previewCount_ and calls
    // txtMultiLines_Change itself when they differ.
    connect(txtMinWidth, &QLineEdit::textChanged, this, &frmPlaitrex::RebuildPreview);
    connect(chkSpacePad, &QCheckBox::stateChanged, this, &frmPlaitrex::chkSpacePad_Click);
    // UseLoadedText sets this box with its signals blocked, so that a load does not rebuild the
    // preview before the new segments are in place.
    connect(chkUnixLF, &QCheckBox::stateChanged, this, &frmPlaitrex::RebuildPreview);
    connect(updUpDownLines, &UpDown::Changed, this, &frmPlaitrex::txtMultiLines_Change);
    connect(txtMultiLines, &QLineEdit::editingFinished, this, &frmPlaitrex::txtMultiLines_Change);
    connect(cmdInputFile, &QPushButton::clicked, this, &frmPlaitrex::cmdInputFile_Click);
    connect(cmdOutputFile, &QPushButton::clicked, this, &frmPlaitrex::cmdOutputFile_Click);
    connect(cmdStartPlaitrex, &QPushButton::clicked, this, &frmPlaitrex::cmdStartPlaitrex_Click);
    // What the status line says of the last run is past once an option or the output changes.
    for (CheckBox* box : centralWidget()->findChildren<CheckBox*>()) {
        connect(box, &QCheckBox::stateChanged, this, &frmPlaitrex::HideStatus);
    }
    for (QLineEdit* field : {txtMultiLines, txtMinWidth, txtTranChar, txtOutputFileName}) {
        connect(field, &QLineEdit::textChanged, this, &frmPlaitrex::HideStatus);
    }
    connect(updUpDownLines, &UpDown::Changed, this, &frmPlaitrex::HideStatus);
    // The submenus are children of Options and their actions are children of them, so this one
    // search reaches the separators, records and encodings as well. It sees the actions that exist
    // now: one added later would leave the status line standing.
    for (QAction* option : mnuOptions->findChildren<QAction*>()) {
        connect(option, &QAction::triggered, this, &frmPlaitrex::HideStatus);
    }
    // In the course of a run, Began enables Esc and sets the bar to 0, LastedAMoment brings up
    // Cancel and the bar, and Progress and Counts keep the numbers moving. The end of a run does
    // not come through these signals but through the run's own Apply or LetGo.
    connect(&runs_, &RunController::Began, this, &frmPlaitrex::StartRunFeedback);
    connect(&runs_, &RunController::LastedAMoment, this, &frmPlaitrex::ShowRunUnderWay);
    connect(&runs_, &RunController::Progress, this, &frmPlaitrex::RunProgress);
    connect(&runs_, &RunController::Counts, this, &frmPlaitrex::RunCounts);
    // Clearing the field changes its text, so its spoken name and the placing of the displays
    // follow by themselves.
    connect(&runs_, &RunController::TotalReset, txtTotalLinesOut, &QLineEdit::clear);
    escape_ = new QShortcut(Qt::Key_Escape, this);
    // Enabled only between StartRunFeedback and EndRunFeedback; at other times Esc is left to
    // whatever has the focus.
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, &runs_, &RunController::Cancel);
    connect(mnuFileInput, &QAction::triggered, this, &frmPlaitrex::cmdInputFile_Click);
    connect(mnuFileOutput, &QAction::triggered, this, &frmPlaitrex::cmdOutputFile_Click);
    // Goes through close, so that leaving by the menu runs closeEvent just as the window's own
    // close button does.
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuSeparatorSpace, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorSpace_Click);
    connect(mnuSeparatorTab, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorTab_Click);
    connect(mnuSeparatorComma, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorComma_Click);
    connect(mnuSeparatorSemicolon, &QAction::triggered, this,
            &frmPlaitrex::mnuSeparatorSemicolon_Click);
    connect(mnuSeparatorOther, &QAction::triggered, this, &frmPlaitrex::mnuSeparatorOther_Click);
    connect(mnuOptionsQuote, &QAction::triggered, this, &frmPlaitrex::mnuOptionsQuote_Click);
    connect(mnuRecordsLines, &QAction::triggered, this, &frmPlaitrex::mnuRecordsLines_Click);
    connect(mnuRecordsBlank, &QAction::triggered, this, &frmPlaitrex::mnuRecordsBlank_Click);
    connect(mnuRecordsStart, &QAction::triggered, this, &frmPlaitrex::mnuRecordsStart_Click);
    connect(mnuEncodingAutomatic, &QAction::triggered, this,
            &frmPlaitrex::mnuEncodingAutomatic_Click);
    for (const auto& [item, name] : EncodingItems()) {
        // The name is copied into the handler, since the loop's variable is gone when the item is
        // chosen.
        connect(item, &QAction::triggered, this,
                [this, name = name] { ChooseEncoding(TextEncoding::Named(name)); });
    }
    connect(mnuEncodingOther, &QAction::triggered, this, &frmPlaitrex::mnuEncodingOther_Click);
    connect(mnuHelpHowToUse, &QAction::triggered, this, &frmPlaitrex::mnuHelpHowToUse_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmPlaitrex::mnuHelpAbout_Click);
}

// A frame's Alt key leads to the field that lies over it, which the frame does not own: the
// count, and the width while it is shown.
bool frmPlaitrex::eventFilter(QObject* watched, QEvent* event) {
    // Anything but a shortcut of these two frames goes on to the base class unchanged.
    if (event->type() != QEvent::Shortcut || (watched != frmMulti && watched != frmMinWidth)) {
        return QMainWindow::eventFilter(watched, event);
    }
    QLineEdit* const field = watched == frmMulti ? txtMultiLines : txtMinWidth;
    // With the field hidden the key does nothing, but it still counts as handled, so the frame
    // does not pass the focus on by its own rules.
    if (field->isVisible()) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
    return true;
}

// Positions count from the widget's parent. The rectangle kept is the one in pixels, and
// ShowInputEncoding looks it up by the widget, so a control whose place is adjusted that way has
// to come through here first.
void frmPlaitrex::Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height));
    placed_[widget] = widget->geometry();
}

void frmPlaitrex::closeEvent(QCloseEvent* event) {
    // A run under way is cancelled, and ends quickly: it takes bounded pieces. One held in a
    // call the system does not interrupt (a write to a slow disk) is left to end on its own: the
    // window does not wait for it, the program's end does.
    runs_.Stop();
    busyPointer_.reset();
    // Sent after the run was told to stop and before the close is accepted, so a slot called
    // directly still finds the controls and their values.
    emit Unload();
    event->accept();
}

// A drag the window cannot take is left unaccepted, so the desktop shows the "not allowed"
// pointer.
void frmPlaitrex::dragEnterEvent(QDragEnterEvent* event) {
    // DroppedPaths is empty while the InputFile button is disabled, and also when a single item is
    // remote or missing, which refuses the whole drag. Several files or a folder do pass here;
    // dropEvent answers those.
    if (!DroppedPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmPlaitrex::dragMoveEvent(QDragMoveEvent* event) {
    // Asked again at each move and answered both ways, because a run may begin or end while the
    // drag hangs over the window.
    if (DroppedPaths(event->mimeData()).isEmpty()) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
}

void frmPlaitrex::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    // What cannot be loaded is taken all the same, so that the box can say why.
    if (paths.size() > 1) {
        // The number is looked at first: a file and a folder dropped together get this message,
        // not the one about folders.
        platform_.ShowMessage("Drop one file at a time", kStyleWarning);
    } else if (QFileInfo(paths.front()).isDir()) {
        platform_.ShowMessage(paths.front() + " is a folder", kStyleWarning);
    } else {
        // From here it is an ordinary load, with the file's folder made the current one; a file
        // that cannot be read is reported by the load itself.
        OpenInputFile(paths.front());
    }
}

}  // namespace plaitrex
