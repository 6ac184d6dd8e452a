#include "ui/qt_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "version.h"

namespace plaitrex {
namespace {

// The dialog's filter is "Description (*.txt)|*.txt|All Files (*.*)|*.*"; Qt wants one
// "Description (patterns)" a line, and "*" for every file, since here a name need not hold a
// "." at all.
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList lines;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].section(" (", 0, 0);
        QString patterns = QString(parts[i + 1]).replace(';', ' ');
        if (patterns == "*.*") patterns = "*";
        lines << description + " (" + patterns + ")";
    }
    return lines.join(";;");
}

// Room for the title bar's icon and buttons beside the title.
constexpr int kTitleBarExtra = 140;

// A box is as wide as its text, and the window manager cuts off a longer title: a box is made at
// least as wide as its title needs.
void WidenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

// A box is owned by the window once it shows, and is then centred on it by Qt; before that it
// is placed centred on where the window stands.
int QtPlatform::ShowMessage(const QString& text, int style, const QString& title) {
    QWidget* const parent = owner_ && owner_->isVisible() ? owner_ : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(title.isEmpty() ? QString(version::ProductName) : title);
    box.setText(QString(text).replace("\r\n", "\n").replace('\r', '\n'));
    box.setTextFormat(Qt::PlainText);
    if (style == kStyleWarning) box.setIcon(QMessageBox::Warning);
    if (style == kStyleOkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    WidenForTitle(box);
    if (!parent && owner_) {
        const QSize size = box.sizeHint();
        box.move(owner_->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    return box.exec() == QMessageBox::Ok ? kAnswerOk : kAnswerCancel;
}

std::optional<QString> QtPlatform::AskText(const QString& title, const QString& label,
                                           const QString& text) {
    bool confirmed = false;
    QWidget* const parent = owner_ && owner_->isVisible() ? owner_ : QApplication::activeWindow();
    const QString given =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &confirmed);
    if (!confirmed) return std::nullopt;
    return given;
}

bool QtPlatform::OpenDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtPlatform::ExitProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

QString QtPlatform::CommandText() { return commandText_; }

QString QtPlatform::ProgramFolder() { return QApplication::applicationDirPath(); }

QString QtPlatform::DocumentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return "My Documents";
    return folder;
}

void QtFileDialog::ShowOpen() {
    QFileDialog dialog(owner_, "MultiLine File Dialog", InitDir, QtFilter(Filter));
    dialog.setFileMode((Flags & kFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        if (CancelError) throw DialogCancelled{};
        return;
    }
    FileName = dialog.selectedFiles().front();
    QDir::setCurrent(QFileInfo(FileName).absolutePath());
}

}  // namespace plaitrex
