// The window's size rules: its placement in twips, the minimum and the screen, the lists that
// stretch with it, and the captions and count displays fitted to their room.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/main_window.h"
#include "ui/window_layout.h"

namespace plaitrex {
namespace {

// The size rules, on the outer size of the window, in twips.
constexpr double kMinimumWidth = 10000;
constexpr double kListMargin = 600;
constexpr double kMinimumHeight = 6500;
constexpr double kOutputListAllowance = 4400;

constexpr int kNarrowestStretch = 70;
// Kept free between a frame's edge and the controls over it.
constexpr double kFrameMargin = 120;
// Digits stay apart when drawn narrower than letters can be.
constexpr int kNarrowestNumberStretch = 55;
// A line edit keeps this many pixels free on each side of its text.
constexpr int kTextInset = 2;
// Kept free between a count display and the window's right edge.
constexpr double kCountDisplayMargin = 30;
constexpr int kRowNumbers = 9;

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

// The caption as it is drawn: without the "&" that marks its Alt key.
QString Caption(const QWidget* widget) {
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) return field->text();
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    QString caption = button ? button->text() : qobject_cast<const QLabel*>(widget)->text();
    return caption.remove('&');
}

// Draws a caption narrower, and failing that smaller, until it fits its control on one line.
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

// The count displays were made for five digits, and a count can have ten. Each may take the
// free room beside it, up to the next control shown or near the window's edge; the counts shown
// are drawn at one size, the one at which the widest fits its box, so that none looks smaller
// than the count beside it.
void frmPlaitrex::PlaceCountDisplays() {
    const int edge = width() - PixelsX(kCountDisplayMargin);
    const int narrowest = PixelsX(kCountDisplayWidth);
    const bool totalShown = !txtTotalLinesOut->isHidden();
    FitCountDisplay(txtLinesIn, edge, narrowest);
    FitCountDisplay(txtLinesOut, totalShown ? lblTotalLinesOut->x() : edge, narrowest);
    txtTotalLinesOut->move(lblTotalLinesOut->geometry().right() + 1, txtTotalLinesOut->y());
    FitCountDisplay(txtTotalLinesOut, edge, 1);
    std::vector<QLineEdit*> shown{txtLinesIn, txtLinesOut};
    if (totalShown) shown.push_back(txtTotalLinesOut);
    // Fitting draws a number narrower first, then smaller: the least of the fonts by that order.
    const auto reducedMore = [](const QLineEdit* a, const QLineEdit* b) {
        return std::pair(a->font().stretch(), a->font().pointSizeF()) <
               std::pair(b->font().stretch(), b->font().pointSizeF());
    };
    const QFont common = (*std::min_element(shown.begin(), shown.end(), reducedMore))->font();
    for (QLineEdit* display : shown) display->setFont(common);
}

// The status line's text drawn narrower, then smaller, until it fits its line; past that, cut
// short with "…".
void frmPlaitrex::FitStatus(const QString& status) {
    lblStatus->setText(status);
    FitCaption(lblStatus);
    lblStatus->setText(
        lblStatus->fontMetrics().elidedText(status, Qt::ElideRight, CaptionRoom(lblStatus)));
}

// The controls keep their sizes, which were made for a narrow font. Where the desktop's font
// is wider, a caption that does not fit is drawn narrower (and, failing that, smaller); the
// top row's check boxes take the room their captions need instead.
void frmPlaitrex::FitCaptions() {
    for (QWidget* widget : std::initializer_list<QWidget*>{lblTranChar, cmdInputFile, chkUnixLF,
                                                           lblLinesIn, cmdOutputFile, chkAppendFile,
                                                           lblLinesOut, lblTotalLinesOut}) {
        FitCaption(widget);
    }
    FitTopRow();
}

// The top row: three frames with the controls over them, then the join button. A box there is
// as wide as its caption needs (a separator's name too, "Semicolon Pad"), never wrapped nor
// drawn small: what stands to its right in its frame moves right by as much, the frame grows
// to hold it all, and the frames after it, and the join button, move right by as much again.
void frmPlaitrex::FitTopRow() {
    const struct {
        QGroupBox* frame;
        std::initializer_list<QWidget*> over;  // left to right; lblTranChar is the frame's own
    } row[] = {{frmMulti, {updUpDownLines, txtMultiLines, chkSpacePad}},
               {frmMinWidth, {chkMinWidth, txtMinWidth}},
               {frmTranslate, {chkTranTo, chkTranSpace, txtTranChar, lblTranChar}}};
    const int margin = PixelsX(kFrameMargin);
    int shift = 0;  // how far this frame moves right
    for (const auto& [frame, over] : row) {
        QRect frameRect = placed_.at(frame).translated(shift, 0);
        struct Grown {
            int centre, by;  // what was placed right of a grown box's centre moves right by
        };
        std::vector<Grown> grown;
        for (QWidget* control : over) {
            const bool inside = control->parentWidget() == frame;  // placed in the frame
            const QRect placed = placed_.at(control);
            const int centre = placed.center().x() + (inside ? placed_.at(frame).x() : 0);
            int within = 0;
            for (const Grown& g : grown) within += centre > g.centre ? g.by : 0;
            QRect place = placed.translated(within + (inside ? 0 : shift), 0);
            if (const auto* box = qobject_cast<QCheckBox*>(control)) {
                const int wanted = std::max(place.width(), box->sizeHint().width());
                grown.push_back({centre, wanted - place.width()});
                place.setWidth(wanted);
                place.setHeight(std::max(place.height(), box->sizeHint().height()));
            }
            control->setGeometry(place);
            const int right = inside ? place.right() + frameRect.x() : place.right();
            frameRect.setRight(std::max(frameRect.right(), right + margin));
        }
        shift = frameRect.right() - placed_.at(frame).right();
        frame->setGeometry(frameRect);
    }
    joinButtonLeft_ = placed_.at(cmdStartPlaitrex).x() + shift;
    PlaceJoinButton();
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
    // The lists end together; each begins where its row numbers leave it.
    const int listsEnd = PixelsX(kListLeft) + PixelsX(WindowWidth() - kListMargin);
    for (QWidget* list : std::initializer_list<QWidget*>{lstInputText, lstOutputText}) {
        list->resize(listsEnd - list->x(), list->height());
    }
    PlaceJoinButton();
    PlaceCountDisplays();
    // On a screen lower than the minimum the screen wins here too: a minimum above it would
    // have the two rules resize the window in turn without end.
    const double screenHeight = TwipsY(screen()->geometry().height());
    if (WindowHeight() < std::min(kMinimumHeight, screenHeight)) {
        SetWindowHeight(std::min(kMinimumHeight, screenHeight));
    }
    if (WindowHeight() > screenHeight) SetWindowHeight(screenHeight);
    // The allowance was made for a thin title bar; where the desktop's is taller, the list
    // stops at the window's bottom edge instead of running off it.
    const int room = height() - centralWidget()->y() - lstOutputText->y();
    lstOutputText->resize(lstOutputText->width(),
                          std::min(PixelsY(WindowHeight() - kOutputListAllowance), room));
    // The row numbers run down beside their list's rows, however tall it is (the input list's
    // column, as placed, for the shortest).
    lblOutputLineNum->resize(lblOutputLineNum->width(),
                             std::max(lblInputLineNum->height(), lstOutputText->height()));
}

// The join button and its bar stand where the top row leaves them and end where the lists end,
// in a window narrowed by its screen too; where it is narrower still, they move left, the
// button as wide as its caption needs.
void frmPlaitrex::PlaceJoinButton() {
    const int end = lstInputText->geometry().right() + 1;
    const int left =
        std::max(0, std::min(joinButtonLeft_, end - cmdStartPlaitrex->sizeHint().width()));
    for (QWidget* wide :
         std::initializer_list<QWidget*>{pbTranSpace, cmdStartPlaitrex, lblStatus}) {
        wide->setGeometry(left, wide->y(), std::min(PixelsX(kJoinButtonWidth), end - left),
                          wide->height());
    }
    if (!lblStatus->isHidden()) FitStatus(lblStatus->accessibleName());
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

}  // namespace plaitrex
