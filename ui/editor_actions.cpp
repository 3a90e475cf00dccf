// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/editor_actions.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <optional>

#include "files/bgr15_file.h"
#include "files/colour_text.h"
#include "files/memory_stream.h"
#include "files/recognise.h"
#include "ui/dialog_palette.h"
#include "ui/dialog_template.h"
#include "ui/modal_services.h"

namespace zendrix {

namespace {

// The edit boxes whose keys eventFilter guards: while one of them has the focus, a key bound to an
// editor action stays with the box instead of firing the action.
constexpr int kEditBoxes[] = {kIdRed, kIdGreen, kIdBlue, kIdEntry};

// `first` and then whatever else the platform binds to the same standard action.
QList<QKeySequence> Keys(std::initializer_list<QKeySequence> first, QKeySequence::StandardKey standard) {
    // The given keys come first, then the platform's other bindings for the same standard action,
    // each only once; if the platform binds Ctrl+C and one more key to Copy, the list is Ctrl+C,
    // then that key.
    QList<QKeySequence> keys(first);
    for (const QKeySequence& key : QKeySequence::keyBindings(standard)) {
        if (!keys.contains(key)) keys.append(key);
    }
    return keys;
}

}  // namespace

std::optional<QUrl> FirstLocalFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) return url;
    }
    return std::nullopt;
}

QString EntryToolTip(const PaletteEntries& entries, int entry) {
    const ColorRef colour = entries.ColorOf(entry);
    const QString word = QString::number(Bgr15Word(colour), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral("Entry %1: %2\nRed %3, green %4, blue %5\n15-bit 0x%6\n%7")
        .arg(QString::number(entry), QString::fromStdString(FormatColourHex(colour)),
             QString::number(RedOf(colour)), QString::number(GreenOf(colour)), QString::number(BlueOf(colour)),
             word, entries.IsNode(entry) ? QStringLiteral("Node") : QStringLiteral("Not a node"));
}

CEditorActions::CEditorActions(CDialogPalette& dialog, IModalServices& services)
    : m_dialog(dialog), m_services(services) {
    // NewAction appends to m_menu, so the order of these calls is the context menu's order; F2
    // goes straight to the dialog's EditColour.
    connect(NewAction(QStringLiteral("Edit colour…"), {Qt::Key_F2}), &QAction::triggered, &m_dialog,
            &CDialogPalette::EditColour);
    connect(NewAction(QStringLiteral("Copy"), Keys({Qt::CTRL | Qt::Key_C}, QKeySequence::Copy)), &QAction::triggered,
            this, &CEditorActions::Copy);
    connect(NewAction(QStringLiteral("Paste"), Keys({Qt::CTRL | Qt::Key_V}, QKeySequence::Paste)),
            &QAction::triggered, this, &CEditorActions::Paste);
    connect(NewAction(QStringLiteral("Copy palette"), {Qt::CTRL | Qt::SHIFT | Qt::Key_C}), &QAction::triggered, this,
            &CEditorActions::CopyPalette);
    connect(NewAction(QStringLiteral("Paste palette"), {Qt::CTRL | Qt::SHIFT | Qt::Key_V}), &QAction::triggered,
            this, &CEditorActions::PastePalette);
    AddMenuSeparator();
    // Insert and Delete click the dialog's own Add and Remove buttons, so they do exactly what a
    // click does; a disabled button ignores click().
    connect(NewAction(QStringLiteral("Add node"), {Qt::Key_Insert}), &QAction::triggered, this,
            [this] { ClickButton(kIdAdd); });
    connect(NewAction(QStringLiteral("Remove node"), {Qt::Key_Delete}), &QAction::triggered, this,
            [this] { ClickButton(kIdRemove); });
    AddMenuSeparator();

    // These actions come from the document's undo stack, so their text and enabled state follow
    // it; Redo takes Ctrl+Shift+Z and Ctrl+Y before the platform's extras.
    QAction* undo = m_dialog.Document().UndoStack().createUndoAction(this);
    undo->setShortcuts(Keys({Qt::CTRL | Qt::Key_Z}, QKeySequence::Undo));
    AddMenuAction(undo);
    QAction* redo = m_dialog.Document().UndoStack().createRedoAction(this);
    redo->setShortcuts(Keys({Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y}, QKeySequence::Redo));
    AddMenuAction(redo);
    AddMenuSeparator();

    // No shortcut: these two are reached only through the context menu.
    connect(NewAction(QStringLiteral("Import palette…"), {}), &QAction::triggered, this, &CEditorActions::Import);
    connect(NewAction(QStringLiteral("Export palette…"), {}), &QAction::triggered, this, &CEditorActions::Export);

    // The move keys are added after the menu is built and never join m_menu, so they work as
    // shortcuts but are not listed.
    AddMoveKeys();

    // Key, menu, tooltip and drag events of the dialog, and shortcut checks in each edit box, all
    // pass through eventFilter first.
    m_dialog.setAcceptDrops(true);
    m_dialog.installEventFilter(this);
    for (int id : kEditBoxes) m_dialog.Control(id)->installEventFilter(this);
}

// Owned by this object; its keys become live because AddMenuAction adds it to the dialog.
QAction* CEditorActions::NewAction(const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, this);
    action->setShortcuts(keys);
    AddMenuAction(action);
    return action;
}

// Adding the action to the dialog is what makes its shortcut fire anywhere in the window; m_menu
// keeps the order for CreateContextMenu.
void CEditorActions::AddMenuAction(QAction* action) {
    action->setShortcutVisibleInContextMenu(true);
    m_dialog.addAction(action);
    m_menu.append(action);
}

void CEditorActions::AddMenuSeparator() {
    // A separator goes only into m_menu, never onto the dialog, since it has no shortcut.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    m_menu.append(separator);
}

std::unique_ptr<QMenu> CEditorActions::CreateContextMenu() const {
    // Each call builds a fresh menu parented to the dialog around the same actions; deleting it
    // leaves the actions, which this object owns.
    auto menu = std::make_unique<QMenu>(&m_dialog);
    menu->addActions(m_menu);
    return menu;
}

void CEditorActions::AddMoveKeys() {
    // Each key maps the current entry to a target; Up and Down step a whole row of kGridColumns,
    // Home and End jump to the first and last entry.
    const struct {
        Qt::Key key;
        int (*target)(int selected);
    } moves[] = {
        {Qt::Key_Left, [](int s) { return s - 1; }},
        {Qt::Key_Right, [](int s) { return s + 1; }},
        {Qt::Key_Up, [](int s) { return s - kGridColumns; }},
        {Qt::Key_Down, [](int s) { return s + kGridColumns; }},
        {Qt::Key_Home, [](int) { return 0; }},
        {Qt::Key_End, [](int) { return kEntryCount - 1; }},
    };
    for (const auto& move : moves) {
        // Every key gets two actions: plain picks only the target, Shift extends a range to it,
        // twelve actions in all.
        for (const auto& [modifier, pick] : {std::pair{Qt::NoModifier, Pick::Only}, {Qt::ShiftModifier, Pick::Range}}) {
            auto* action = new QAction(this);
            action->setShortcut(QKeyCombination(modifier, move.key));
            connect(action, &QAction::triggered, this, [this, target = move.target, pick] {
                // The target is worked out from the current entry when the key is pressed, not
                // when the action is made.
                MoveTo(target(m_dialog.Document().Selected().Current()), pick);
            });
            m_dialog.addAction(action);
        }
    }
    auto* all = new QAction(this);
    all->setShortcuts(Keys({Qt::CTRL | Qt::Key_A}, QKeySequence::SelectAll));
    connect(all, &QAction::triggered, this, &CEditorActions::SelectAll);
    m_dialog.addAction(all);
}

// Past an edge the selection stays where it is; a move that would change nothing does nothing.
void CEditorActions::MoveTo(int entry, Pick pick) {
    // Only the ends of the whole range are refused, so Left on the first cell of a row lands on
    // the last cell of the row above; Left on entry 0 gives -1 and does nothing.
    if (entry < 0 || entry >= kEntryCount) return;
    const Selection& selected = m_dialog.Document().Selected();
    // Picked builds the selection the move would give; if it equals the present one, for example
    // Home while only entry 0 is selected, SelectEntry is not called.
    if (selected.Picked(static_cast<std::uint8_t>(entry), pick) == selected) return;
    m_dialog.SelectEntry(entry, pick);
}

void CEditorActions::SelectAll() {
    CPaletteDocument& document = m_dialog.Document();
    // Goes to the document directly rather than through a dialog click.
    document.Select(document.Selected().WithAll());
}

bool CEditorActions::ReduceSelection(const QKeyEvent& key) {
    CPaletteDocument& document = m_dialog.Document();
    // Only a bare Escape with several entries selected is taken; Shift+Escape, any other key or a
    // single selection returns false and reaches the dialog as usual.
    if (key.key() != Qt::Key_Escape || key.modifiers() != Qt::NoModifier || !document.Selected().Many()) {
        return false;
    }
    document.Select(document.Selected().OnlyCurrent());
    return true;
}

// click() emits the same signals a mouse click on the button would.
void CEditorActions::ClickButton(int id) { static_cast<QAbstractButton*>(m_dialog.Control(id))->click(); }

void CEditorActions::Copy() {
    const CPalette& palette = m_dialog.Document().Palette();
    // Only the entry in m_selected is copied, as hex text, even when several are selected.
    QGuiApplication::clipboard()->setText(QString::fromStdString(FormatColourHex(palette.ColorOf(palette.m_selected))));
}

void CEditorActions::Paste() {
    // Text that does not parse, an empty clipboard included, beeps and changes nothing.
    const std::optional<ColorRef> colour = ParseColourText(QGuiApplication::clipboard()->text().toStdString());
    if (!colour) {
        m_services.Beep();
        return;
    }
    m_dialog.ApplyColour(*colour, PaletteAction::PasteColour);
}

// The whole palette as a hex list, the form other tools paste most readily.
void CEditorActions::CopyPalette() {
    // The palette is written as a Hex file into memory; each byte becomes one character of the
    // clipboard text through Latin-1.
    MemoryStream text;
    SavePalette(text, FileKind::Hex, m_dialog.Document().Entries());
    const std::vector<std::uint8_t>& bytes = text.Bytes();
    QGuiApplication::clipboard()->setText(
        QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

// Loads the clipboard's text as a file of those bytes would load, on a copy, so that a
// refused text changes nothing.
void CEditorActions::PastePalette() {
    // The clipboard text is turned into UTF-8 bytes and loaded as a file of those bytes;
    // AcceptedKinds::Text limits which kinds may be recognised.
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    CPalette pasted = m_dialog.Document().Palette();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.constData());
    if (LoadPaletteBytes(std::span(bytes, static_cast<std::size_t>(text.size())), pasted, AcceptedKinds::Text) !=
        FileStatus::Ok) {
        m_services.Beep();
        return;
    }
    // Only on success are the loaded entries handed to the dialog, as one PastePalette step.
    m_dialog.TakeLoadedEntries(pasted.Entries(), PaletteAction::PastePalette);
}

void CEditorActions::Import() {
    // A cancelled dialog returns no path and nothing happens.
    if (const std::optional<std::filesystem::path> path = m_services.AskImportPath(m_dialog)) m_dialog.LoadPath(*path);
}

void CEditorActions::Export() {
    // The dialog's answer carries both the path and the kind to save as; cancelling does nothing.
    if (const std::optional<ExportTarget> target = m_services.AskExportTarget(m_dialog)) {
        m_dialog.SaveToPath(target->path, target->kind);
    }
}

bool CEditorActions::IsEditorKey(const QKeyEvent& key) const {
    // The keypad modifier is dropped, so a keypad arrow matches the plain arrow's shortcut; every
    // action on the dialog is checked, the move keys included.
    const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (const QAction* action : m_dialog.actions()) {
        if (action->shortcuts().contains(pressed)) return true;
    }
    return false;
}

void CEditorActions::ShowContextMenu(const QContextMenuEvent& event) {
    QPoint at = event.globalPos();
    const Selection& selected = m_dialog.Document().Selected();
    // A menu from the mouse needs a cell under the pointer; over no cell no menu shows, and
    // eventFilter still consumes the event.
    if (event.reason() == QContextMenuEvent::Mouse) {
        const std::optional<int> entry = m_dialog.EntryAt(event.pos());
        if (!entry) return;
        // The menu acts on the selection the cell belongs to.
        if (!selected.Many() || !selected.Contains(*entry)) m_dialog.SelectEntry(*entry);
    } else {
        // From the keyboard the menu opens at the centre of the current entry's cell.
        at = m_dialog.mapToGlobal(m_dialog.CellRect(selected.Current()).center());
    }
    const std::unique_ptr<QMenu> menu = CreateContextMenu();
    m_services.PopUpMenu(*menu, at);
}

void CEditorActions::ShowToolTip(const QHelpEvent& event) {
    const std::optional<int> entry = m_dialog.EntryAt(event.pos());
    // Outside every cell any shown tip is hidden; passing the cell's rectangle lets Qt hide the
    // tip once the pointer leaves that cell.
    if (!entry) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event.globalPos(), EntryToolTip(m_dialog.Document().Entries(), *entry), &m_dialog,
                       m_dialog.CellRect(*entry));
}

// Only a local file makes a drag acceptable; addresses of other kinds alone are refused.
bool CEditorActions::AcceptsDrop(const QMimeData* data) const { return FirstLocalFile(data).has_value(); }

void CEditorActions::Drop(QDropEvent& event) {
    const std::optional<QUrl> file = FirstLocalFile(event.mimeData());
    if (!file) return;
    // Only the first local file is loaded; further files in the same drop are ignored.
    event.acceptProposedAction();
    // Loaded once the drop is over, so that a failure's message box does not hold up the
    // program the file came from.
    QTimer::singleShot(0, &m_dialog, [dialog = &m_dialog, path = PathFromDialog(file->toLocalFile())] {
        dialog->LoadPath(path);
    });
}

bool CEditorActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_dialog) {
        // An edit box: every key, the editor's too, keeps its editing meaning there.
        if (event->type() == QEvent::ShortcutOverride && IsEditorKey(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return false;
    }
    switch (event->type()) {
        // The result of ReduceSelection decides whether the key still reaches the dialog.
        case QEvent::KeyPress: return ReduceSelection(*static_cast<QKeyEvent*>(event));
        case QEvent::ContextMenu:
            ShowContextMenu(*static_cast<QContextMenuEvent*>(event));
            return true;
        case QEvent::ToolTip:
            ShowToolTip(*static_cast<QHelpEvent*>(event));
            return true;
        case QEvent::DragEnter:
        // Both DragEnter and DragMove must be accepted for a drop to arrive; the cast holds for
        // DragEnter too, as QDragEnterEvent derives from QDragMoveEvent.
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (AcceptsDrop(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop:
            Drop(*static_cast<QDropEvent*>(event));
            return true;
        // Every other event reaches the dialog untouched.
        default:
            return false;
    }
}

}  // namespace zendrix
