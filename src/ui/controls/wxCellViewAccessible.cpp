/*
 * Presents the cell view to screen readers as an ATK table whose children are the column headers
 * followed by the cells, row by row. GTK's request for the client widget's accessible object is
 * diverted to the wxCellViewAccessible stored on that widget, which creates the table on the first
 * request and cell objects as they are asked for. Answers are read live from the view and its data
 * source, while a snapshot of counts, selection and focus lets Sync find what changed and send the
 * matching signals. Sync therefore has to run after such a change, and Detach before the view or
 * its widget goes. Screen readers may hold table and cell objects longer than that, so these carry
 * a back pointer that is set to null and then answer as defunct.
 */
#include "ui/controls/wxCellViewAccessible.h"

#include "ui/controls/wxCellView.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

// Two GObject types: the table, which takes the place of the view's own widget accessible (and
// so keeps what GTK tells of a widget: its parent, its place among its siblings, its extents,
// its focus), and the cells and column headers under it. Both only ask their owner, the
// wxCellViewAccessible, which reads the view and its data source.
namespace {

// The parent struct has to stay the first member, because GObject casts the same address to the
// base type and to this one. The owner is a plain pointer without a reference; it is null until
// GetTable sets it and again after Detach, so each callback has to check it.
struct CellTable {
    GtkWidgetAccessible parent;
    wxCellViewAccessible* owner;
};

struct CellTableClass {
    GtkWidgetAccessibleClass parent;
};

// One object serves both cells and column headers, told apart by the row. The owner turns null
// once the position falls outside the table or the view goes, while row and col keep their last
// values.
struct TableCell {
    AtkObject parent;
    wxCellViewAccessible* owner;
    int row; // -1 for a column header
    int col;
};

struct TableCellClass {
    AtkObjectClass parent;
};

// Filled in by the class initialiser, which GObject runs before the first instance exists, so the
// overrides can chain up to the parent class.
gpointer g_tableParentClass = nullptr;
gpointer g_cellParentClass = nullptr;

wxCellViewAccessible* ownerOf(gpointer table) {
    return static_cast<CellTable*>(table)->owner;
}

TableCell* cellOf(gpointer cell) {
    return static_cast<TableCell*>(cell);
}

// Flat child index with the headers first. With 3 columns the headers are 0 to 2, cell (0, 0) is 3
// and cell (2, 1) is 3 + 2 * 3 + 1 = 10. tableRefChild, tableRowAtIndex and tableColumnAtIndex
// invert this formula, so all of them have to change together.
gint childIndex(const wxCellViewAccessible* owner, int row, int col) {
    const int columns = owner->ColumnCount();
    return row < 0 ? col : columns + row * columns + col;
}

// Accepts body cells only: a header's row of -1 fails, and so does any position while the owner is
// null or the table has no columns.
bool inRange(const wxCellViewAccessible* owner, int row, int col) {
    return owner != nullptr && row >= 0 && col >= 0 && row < owner->RowCount() && col < owner->ColumnCount();
}

// The table.

gint tableChildCount(AtkObject* object) {
    // The header strip counts as one extra row: 3 columns and 4 rows give 3 * (4 + 1) = 15
    // children.
    const wxCellViewAccessible* owner = ownerOf(object);
    return owner != nullptr ? owner->ColumnCount() * (owner->RowCount() + 1) : 0;
}

AtkObject* tableRefChild(AtkObject* object, gint index) {
    wxCellViewAccessible* owner = ownerOf(object);
    const int columns = owner != nullptr ? owner->ColumnCount() : 0;
    // Zero columns have to be refused before the division and the modulo below.
    if (columns == 0 || index < 0 || index >= tableChildCount(object)) {
        return nullptr;
    }
    // Dividing gives the row shifted by the header strip: with 3 columns, index 10 becomes row 10
    // / 3 - 1 = 2 and column 1, while index 2 becomes row -1, the header of column 2.
    AtkObject* cell = owner->Cell(index / columns - 1, index % columns);
    // ATK expects the caller to own the returned reference, whereas Cell lends its object, so one
    // is added here.
    return cell != nullptr ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

AtkStateSet* tableRefStateSet(AtkObject* object) {
    // Starts from the widget's own states, so focus, visibility and the like stay as GTK reports
    // them.
    AtkStateSet* states = ATK_OBJECT_CLASS(g_tableParentClass)->ref_state_set(object);
    // Tells a screen reader not to walk every cell of a long list.
    atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
    if (ownerOf(object) == nullptr) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    }
    return states;
}

void tableInitialize(AtkObject* object, gpointer data) {
    ATK_OBJECT_CLASS(g_tableParentClass)->initialize(object, data);
    // Set after the parent's initialisation, so nothing done there can replace the role.
    object->role = ATK_ROLE_TABLE;
}

AtkObject* tableRefAt(AtkTable* table, gint row, gint col) {
    wxCellViewAccessible* owner = ownerOf(table);
    if (!inRange(owner, row, col)) {
        return nullptr;
    }
    AtkObject* cell = owner->Cell(row, col);
    return cell != nullptr ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

gint tableIndexAt(AtkTable* table, gint row, gint col) {
    const wxCellViewAccessible* owner = ownerOf(table);
    return inRange(owner, row, col) ? childIndex(owner, row, col) : -1;
}

gint tableColumnAtIndex(AtkTable* table, gint index) {
    const wxCellViewAccessible* owner = ownerOf(table);
    const int columns = owner != nullptr ? owner->ColumnCount() : 0;
    return columns > 0 && index >= 0 && index < tableChildCount(ATK_OBJECT(table)) ? index % columns : -1;
}

gint tableRowAtIndex(AtkTable* table, gint index) {
    const wxCellViewAccessible* owner = ownerOf(table);
    const int columns = owner != nullptr ? owner->ColumnCount() : 0;
    // A column header belongs to no row.
    return columns > 0 && index >= columns && index < tableChildCount(ATK_OBJECT(table)) ? index / columns - 1
                                                                                         : -1;
}

gint tableColumnCount(AtkTable* table) {
    const wxCellViewAccessible* owner = ownerOf(table);
    return owner != nullptr ? owner->ColumnCount() : 0;
}

gint tableRowCount(AtkTable* table) {
    const wxCellViewAccessible* owner = ownerOf(table);
    return owner != nullptr ? owner->RowCount() : 0;
}

AtkObject* tableColumnHeader(AtkTable* table, gint col) {
    wxCellViewAccessible* owner = ownerOf(table);
    // Transfer none: the owner keeps the header.
    return owner != nullptr && col >= 0 && col < owner->ColumnCount() ? owner->Cell(-1, col) : nullptr;
}

// The string belongs to the header object and is valid until its name is next read or set, since
// cellName frees the old text.
const gchar* tableColumnDescription(AtkTable* table, gint col) {
    AtkObject* header = tableColumnHeader(table, col);
    return header != nullptr ? atk_object_get_name(header) : nullptr;
}

gboolean tableIsSelected(AtkTable* table, gint row, gint col) {
    const wxCellViewAccessible* owner = ownerOf(table);
    return inRange(owner, row, col) && owner->IsSelected(row, col);
}

gboolean tableIsRowSelected(AtkTable* table, gint row) {
    const wxCellViewAccessible* owner = ownerOf(table);
    // Asking for column 0 also rules out a table without columns, for which the loop below would
    // find nothing unselected and report the row as selected.
    if (!inRange(owner, row, 0)) {
        return FALSE;
    }
    // In cell selection mode a row counts as selected only if its single selected cell is the
    // whole row, that is with one column.
    for (int col = 0; col < owner->ColumnCount(); ++col) {
        if (!owner->IsSelected(row, col)) {
            return FALSE;
        }
    }
    return TRUE;
}

// The view has at most one selected row, so the result is 0 or 1. The array is allocated with
// g_new because the caller releases it with g_free; it stays null when no row is wholly selected.
gint tableSelectedRows(AtkTable* table, gint** selected) {
    const wxCellViewAccessible* owner = ownerOf(table);
    std::vector<gint> rows;
    const int row = owner != nullptr ? owner->ActiveCell().first : -1;
    if (row >= 0 && tableIsRowSelected(table, row)) {
        rows.push_back(row);
    }
    if (selected != nullptr) {
        *selected = nullptr;
        if (!rows.empty()) {
            *selected = g_new(gint, rows.size());
            std::copy(rows.begin(), rows.end(), *selected);
        }
    }
    return static_cast<gint>(rows.size());
}

// The view holds a single selection, so this moves the selection to the row instead of adding to
// it.
gboolean tableAddRowSelection(AtkTable* table, gint row) {
    wxCellViewAccessible* owner = ownerOf(table);
    return owner != nullptr && owner->SelectRow(row);
}

gboolean tableRemoveRowSelection(AtkTable* table, gint row) {
    wxCellViewAccessible* owner = ownerOf(table);
    // A row that does not hold the selection is refused, so a request for another row leaves the
    // current selection alone.
    if (owner == nullptr || owner->ActiveCell().first != row) {
        return FALSE;
    }
    owner->ClearSelection();
    return TRUE;
}

void tableInterfaceInit(gpointer interface, gpointer) {
    auto* iface = static_cast<AtkTableIface*>(interface);
    iface->ref_at = tableRefAt;
    iface->get_index_at = tableIndexAt;
    iface->get_column_at_index = tableColumnAtIndex;
    iface->get_row_at_index = tableRowAtIndex;
    iface->get_n_columns = tableColumnCount;
    iface->get_n_rows = tableRowCount;
    iface->get_column_header = tableColumnHeader;
    iface->get_column_description = tableColumnDescription;
    iface->is_selected = tableIsSelected;
    iface->is_row_selected = tableIsRowSelected;
    iface->get_selected_rows = tableSelectedRows;
    iface->add_row_selection = tableAddRowSelection;
    iface->remove_row_selection = tableRemoveRowSelection;
}

// The selected cells: the whole selected row, or the one selected cell.
std::vector<std::pair<int, int>> selectedCells(const wxCellViewAccessible* owner) {
    std::vector<std::pair<int, int>> cells;
    // Only one row can hold the selection, so scanning the active cell's row finds every selected
    // cell.
    const int row = owner != nullptr ? owner->ActiveCell().first : -1;
    if (row < 0) {
        return cells;
    }
    for (int col = 0; col < owner->ColumnCount(); ++col) {
        if (owner->IsSelected(row, col)) {
            cells.emplace_back(row, col);
        }
    }
    return cells;
}

// The index is a child index here. A column header maps to row -1 and is refused; a cell index
// selects through its row.
gboolean selectionAdd(AtkSelection* selection, gint index) {
    auto* table = ATK_TABLE(selection);
    const gint row = tableRowAtIndex(table, index);
    return row >= 0 && tableAddRowSelection(table, row);
}

gboolean selectionClear(AtkSelection* selection) {
    wxCellViewAccessible* owner = ownerOf(selection);
    if (owner == nullptr) {
        return FALSE;
    }
    owner->ClearSelection();
    return TRUE;
}

// The index counts within the selected cells, not among the table's children: with row 4 selected
// in a 3-column table, indexes 0 to 2 give its cells. Without an owner the list is empty, so the
// range check returns before the owner is used.
AtkObject* selectionRef(AtkSelection* selection, gint index) {
    wxCellViewAccessible* owner = ownerOf(selection);
    const auto cells = selectedCells(owner);
    if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) {
        return nullptr;
    }
    AtkObject* cell = owner->Cell(cells[index].first, cells[index].second);
    return cell != nullptr ? ATK_OBJECT(g_object_ref(cell)) : nullptr;
}

gint selectionCount(AtkSelection* selection) {
    return static_cast<gint>(selectedCells(ownerOf(selection)).size());
}

// Takes a child index, unlike selectionRef. Header and out-of-range indexes become row -1, which
// tableIsSelected answers with false.
gboolean selectionIsChildSelected(AtkSelection* selection, gint index) {
    auto* table = ATK_TABLE(selection);
    return tableIsSelected(table, tableRowAtIndex(table, index), tableColumnAtIndex(table, index));
}

// The view cannot drop one cell out of a selected row, so removing any valid entry clears the
// whole selection.
gboolean selectionRemove(AtkSelection* selection, gint index) {
    const auto cells = selectedCells(ownerOf(selection));
    if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) {
        return FALSE;
    }
    return selectionClear(selection);
}

void selectionInterfaceInit(gpointer interface, gpointer) {
    auto* iface = static_cast<AtkSelectionIface*>(interface);
    iface->add_selection = selectionAdd;
    iface->clear_selection = selectionClear;
    iface->ref_selection = selectionRef;
    iface->get_selection_count = selectionCount;
    iface->is_child_selected = selectionIsChildSelected;
    iface->remove_selection = selectionRemove;
}

void tableClassInit(gpointer klass, gpointer) {
    // Borrowed pointer to the parent class, kept for the calls that tableInitialize and
    // tableRefStateSet pass up.
    g_tableParentClass = g_type_class_peek_parent(klass);
    auto* object = ATK_OBJECT_CLASS(klass);
    object->initialize = tableInitialize;
    object->get_n_children = tableChildCount;
    object->ref_child = tableRefChild;
    object->ref_state_set = tableRefStateSet;
}

GType cellTableType() {
    // A function-local static registers the type exactly once, on first use; GObject refuses a
    // second registration under the same name. The interfaces are added in the same step, before
    // any instance can be created. Instance memory starts zeroed, so a new table has a null owner.
    static const GType type = [] {
        const GTypeInfo info{sizeof(CellTableClass), nullptr, nullptr, tableClassInit, nullptr, nullptr,
                             sizeof(CellTable),      0,       nullptr, nullptr};
        const GType registered =
            g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, "VornelsteadCellTable", &info, GTypeFlags(0));
        const GInterfaceInfo table{tableInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(registered, ATK_TYPE_TABLE, &table);
        const GInterfaceInfo selection{selectionInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(registered, ATK_TYPE_SELECTION, &selection);
        return registered;
    }();
    return type;
}

// The cells.

const gchar* cellName(AtkObject* object) {
    const TableCell* cell = cellOf(object);
    // Read at every question, so a screen reader never hears an old text.
    const wxString text = cell->owner == nullptr ? wxString()
                          : cell->row < 0        ? cell->owner->ColumnTitle(cell->col)
                                                 : cell->owner->CellText(cell->row, cell->col);
    // The text is stored in the object because ATK expects a string the caller does not free. It
    // stays valid until the next question, and it also records what a screen reader was last told,
    // which Sync compares with the current text.
    g_free(object->name);
    object->name = g_strdup(text.utf8_str());
    return object->name;
}

gint cellIndexInParent(AtkObject* object) {
    const TableCell* cell = cellOf(object);
    return cell->owner != nullptr ? childIndex(cell->owner, cell->row, cell->col) : -1;
}

AtkStateSet* cellRefStateSet(AtkObject* object) {
    const TableCell* cell = cellOf(object);
    // Built from an empty set; the caller owns the returned reference.
    AtkStateSet* states = atk_state_set_new();
    const wxCellViewAccessible* owner = cell->owner;
    if (owner == nullptr) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType state :
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_TRANSIENT}) {
        atk_state_set_add_state(states, state);
    }
    // A header has row -1, for which IsRowShowing asks only whether the view itself is on screen.
    if (owner->IsRowShowing(cell->row)) {
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    // A header can be neither selected nor focused, so the remaining states are for body cells.
    if (cell->row < 0) {
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (owner->IsSelected(cell->row, cell->col)) {
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    }
    // The cell counts as focused only while the view holds the keyboard focus; otherwise the
    // active cell is merely selected.
    if (owner->HasFocus() && owner->ActiveCell() == std::pair(cell->row, cell->col)) {
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

void cellClassInit(gpointer klass, gpointer) {
    g_cellParentClass = g_type_class_peek_parent(klass);
    auto* object = ATK_OBJECT_CLASS(klass);
    object->get_name = cellName;
    object->get_index_in_parent = cellIndexInParent;
    object->ref_state_set = cellRefStateSet;
}

// Turns the client-relative rectangle into the requested coordinates. With the client area at
// (500, 300) on screen and the window at (480, 250), window coordinates add (20, 50), screen
// coordinates add (500, 300) and parent coordinates add nothing. A defunct cell reports zeros.
void cellExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    const TableCell* cell = cellOf(component);
    wxRect rect;
    if (cell->owner != nullptr) {
        rect = cell->owner->CellRect(cell->row, cell->col);
        wxPoint origin; // the table's own origin: the view's client area
        if (coords == ATK_XY_SCREEN) {
            origin = cell->owner->ClientOrigin();
        } else if (coords == ATK_XY_WINDOW) {
            origin = cell->owner->ClientOrigin() - cell->owner->WindowOrigin();
        }
        rect.Offset(origin);
    }
    *x = rect.x;
    *y = rect.y;
    *width = rect.width;
    *height = rect.height;
}

// The focused cell is derived from the selection, so grabbing the focus means selecting the cell's
// row. Headers and defunct cells refuse.
gboolean cellGrabFocus(AtkComponent* component) {
    const TableCell* cell = cellOf(component);
    return cell->owner != nullptr && cell->row >= 0 && cell->owner->SelectRow(cell->row);
}

void componentInterfaceInit(gpointer interface, gpointer) {
    auto* iface = static_cast<AtkComponentIface*>(interface);
    iface->get_extents = cellExtents;
    iface->grab_focus = cellGrabFocus;
}

// On FALSE, for a header or a defunct cell, row and column are left unwritten, so the caller has
// to look at the result first.
gboolean cellPosition(AtkTableCell* tableCell, gint* row, gint* column) {
    const TableCell* cell = cellOf(tableCell);
    if (cell->owner == nullptr || cell->row < 0) {
        return FALSE;
    }
    *row = cell->row;
    *column = cell->col;
    return TRUE;
}

gint cellSpan(AtkTableCell*) {
    return 1;
}

gboolean cellRowColumnSpan(AtkTableCell* tableCell, gint* row, gint* column, gint* rowSpan,
                           gint* columnSpan) {
    *rowSpan = 1;
    *columnSpan = 1;
    return cellPosition(tableCell, row, column);
}

GPtrArray* cellColumnHeaders(AtkTableCell* tableCell) {
    const TableCell* cell = cellOf(tableCell);
    // The array releases each entry when it is freed, so every header put in needs a reference of
    // its own; Cell only lends one.
    GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
    if (cell->owner != nullptr && cell->row >= 0) {
        if (AtkObject* header = cell->owner->Cell(-1, cell->col)) {
            g_ptr_array_add(headers, g_object_ref(header));
        }
    }
    return headers;
}

GPtrArray* cellRowHeaders(AtkTableCell*) {
    // An empty array rather than null: the table has no row headers, and the caller still gets an
    // array to free.
    return g_ptr_array_new_with_free_func(g_object_unref);
}

AtkObject* cellTable(AtkTableCell* tableCell) {
    // The parent is the table that Cell set when it created this object; the caller receives an
    // added reference.
    AtkObject* parent = atk_object_get_parent(ATK_OBJECT(tableCell));
    return parent != nullptr ? ATK_OBJECT(g_object_ref(parent)) : nullptr;
}

void tableCellInterfaceInit(gpointer interface, gpointer) {
    auto* iface = static_cast<AtkTableCellIface*>(interface);
    iface->get_position = cellPosition;
    iface->get_column_span = cellSpan;
    iface->get_row_span = cellSpan;
    iface->get_row_column_span = cellRowColumnSpan;
    iface->get_column_header_cells = cellColumnHeaders;
    iface->get_row_header_cells = cellRowHeaders;
    iface->get_table = cellTable;
}

GType tableCellType() {
    // Registered once on first use, like the table type, and with a zeroed instance, so the owner
    // is null until Cell fills it in.
    static const GType type = [] {
        const GTypeInfo info{sizeof(TableCellClass), nullptr, nullptr, cellClassInit, nullptr, nullptr,
                             sizeof(TableCell),      0,       nullptr, nullptr};
        const GType registered =
            g_type_register_static(ATK_TYPE_OBJECT, "VornelsteadTableCell", &info, GTypeFlags(0));
        const GInterfaceInfo component{componentInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(registered, ATK_TYPE_COMPONENT, &component);
        const GInterfaceInfo tableCell{tableCellInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(registered, ATK_TYPE_TABLE_CELL, &tableCell);
        return registered;
    }();
    return type;
}

// GTK asks a widget's class for its accessible object. The class of the view's client widget is
// shared with every other window of the toolkit, so its question is answered with the table
// only for a widget that carries an owner, and passed on as before for every other widget.
using AccessibleGetter = AtkObject* (*)(GtkWidget*);

// The key under which a widget carries its wxCellViewAccessible; the constructor sets it and
// Detach clears it.
GQuark ownerQuark() {
    static const GQuark quark = g_quark_from_static_string("vornelstead-cell-view-accessible");
    return quark;
}

// The getters that were replaced, each with the class it was taken from. Entries are kept for the
// life of the process, as the hook stays in the class even after the view that caused it is gone.
std::vector<std::pair<GType, AccessibleGetter>>& originalGetters() {
    static std::vector<std::pair<GType, AccessibleGetter>> getters;
    return getters;
}

// Replacement for the class's get_accessible. A widget without an owner falls through to the
// getter recorded for its class, so other windows keep their usual accessible object.
AtkObject* tableOrOwnAccessible(GtkWidget* widget) {
    if (auto* owner =
            static_cast<wxCellViewAccessible*>(g_object_get_qdata(G_OBJECT(widget), ownerQuark()))) {
        if (AtkObject* table = owner->GetTable()) {
            return table;
        }
    }
    // A class derived from a hooked one after the hook copied it: its nearest hooked ancestor's.
    for (GType type = G_OBJECT_TYPE(widget); type != 0; type = g_type_parent(type)) {
        for (const auto& [hooked, getter] : originalGetters()) {
            if (hooked == type) {
                return getter(widget);
            }
        }
    }
    return nullptr;
}

void hookAccessibleGetter(GtkWidget* widget) {
    GtkWidgetClass* klass = GTK_WIDGET_GET_CLASS(widget);
    // Hooking the same class twice would record this function as its own original, and the
    // fallback would then call itself without end. The check also covers a derived class that
    // copied the hook from its parent.
    if (klass->get_accessible == tableOrOwnAccessible) {
        return;
    }
    originalGetters().emplace_back(G_OBJECT_TYPE(widget), klass->get_accessible);
    klass->get_accessible = tableOrOwnAccessible;
}

} // namespace

// Without a client widget nothing is hooked, GetTable keeps returning null and Sync does nothing.
wxCellViewAccessible::wxCellViewAccessible(wxCellView* view) : m_view(view) {
    m_widget = view != nullptr ? view->m_wxwindow : nullptr;
    if (m_widget == nullptr) {
        return;
    }
    hookAccessibleGetter(m_widget);
    // The widget stores a bare pointer to this object, so Detach has to clear it before the object
    // is destroyed.
    g_object_set_qdata(G_OBJECT(m_widget), ownerQuark(), this);
}

wxCellViewAccessible::~wxCellViewAccessible() {
    Detach();
}

// May be called early and again from the destructor: each step checks or resets its member, so a
// second call changes nothing. The widget's pointer is cleared first, so GTK no longer reaches
// this object while the rest is taken down.
void wxCellViewAccessible::Detach() {
    if (m_widget != nullptr) {
        g_object_set_qdata(G_OBJECT(m_widget), ownerQuark(), nullptr);
        m_widget = nullptr;
    }
    m_view = nullptr;
    // Limits of 0 and 0 release the headers too: header (-1, 0) passes the row test but fails 0 <
    // 0 for the column.
    ReleaseCellsOutside(0, 0);
    if (m_table != nullptr) {
        // Cleared before the notice below, so a listener that asks for the states at once already
        // finds the table defunct.
        reinterpret_cast<CellTable*>(m_table)->owner = nullptr;
        // GTK lets go of the accessible object it keeps for a widget when the widget goes, but
        // not of this one, which it never kept: it would point at a destroyed widget.
        gtk_accessible_set_widget(GTK_ACCESSIBLE(m_table), nullptr);
        atk_object_notify_state_change(m_table, ATK_STATE_DEFUNCT, TRUE);
        // Gives up only this object's reference; a screen reader's bridge may keep the table alive
        // with its own.
        g_object_unref(m_table);
        m_table = nullptr;
    }
}

// Creates the table on first request and lends it; the reference stays here. A set widget implies
// a set view, as the constructor sets both and Detach clears both.
AtkObject* wxCellViewAccessible::GetTable() {
    if (m_table == nullptr && m_widget != nullptr) {
        m_table = ATK_OBJECT(g_object_new(cellTableType(), "widget", m_widget, nullptr));
        // Set before initialisation, so any question asked during it already finds the owner.
        reinterpret_cast<CellTable*>(m_table)->owner = this;
        atk_object_initialize(m_table, m_widget);
        if (!m_name.empty()) {
            atk_object_set_name(m_table, m_name.utf8_str());
        }
        // The starting snapshot for Sync: what the table shows at creation is not news, so only
        // later differences send signals.
        m_rows = RowCount();
        m_columns = ColumnCount();
        m_selectedRow = m_view->GetSelectedRow();
        m_selectedColumn = m_view->GetSelectedColumn();
        m_active = HasFocus() ? ActiveCell() : std::pair(-1, -1);
    }
    return m_table;
}

// The name is kept even without a table, and GetTable applies it on creation.
void wxCellViewAccessible::SetName(const wxString& name) {
    m_name = name;
    if (m_table != nullptr) {
        atk_object_set_name(m_table, name.utf8_str());
    }
}

int wxCellViewAccessible::RowCount() const {
    const wxCellViewDataSource* source = m_view != nullptr ? m_view->GetDataSource() : nullptr;
    return source != nullptr ? static_cast<int>(source->GetRowCount()) : 0;
}

int wxCellViewAccessible::ColumnCount() const {
    return m_view != nullptr ? static_cast<int>(m_view->GetColumnCount()) : 0;
}

// The bounds are checked against the present counts, because a cell object can still be asked for
// its text after rows have gone and before Sync has released it.
wxString wxCellViewAccessible::CellText(int row, int col) const {
    const wxCellViewDataSource* source = m_view != nullptr ? m_view->GetDataSource() : nullptr;
    if (source == nullptr || row < 0 || col < 0 || row >= RowCount() || col >= ColumnCount()) {
        return {};
    }
    return source->GetCellText(static_cast<unsigned>(row), static_cast<unsigned>(col));
}

wxString wxCellViewAccessible::ColumnTitle(int col) const {
    return m_view != nullptr && col >= 0 && col < ColumnCount()
               ? m_view->GetColumnTitle(static_cast<unsigned>(col))
               : wxString();
}

bool wxCellViewAccessible::IsSelected(int row, int col) const {
    // As the view draws it: the selected row's every cell, or only its selected cell.
    return m_view != nullptr && row >= 0 && row == m_view->GetSelectedRow() && row < RowCount() &&
           (m_view->GetSelectionMode() == RowSelection || col == m_view->GetSelectedColumn());
}

// The cell that stands for the keyboard position, or (-1, -1) without a valid selected row. Row
// selection uses column 0.
std::pair<int, int> wxCellViewAccessible::ActiveCell() const {
    const int row = m_view != nullptr ? m_view->GetSelectedRow() : -1;
    // The column check matters for the clamp below, whose upper bound would be -1, less than its
    // lower bound, which std::clamp does not allow.
    if (row < 0 || row >= RowCount() || ColumnCount() == 0) {
        return {-1, -1};
    }
    const int col = m_view->GetSelectionMode() == RowSelection ? 0 : m_view->GetSelectedColumn();
    return {row, std::clamp(col, 0, ColumnCount() - 1)};
}

bool wxCellViewAccessible::HasFocus() const {
    return m_view != nullptr && m_view->HasFocusFlag();
}

// Rectangle relative to the view's client area, empty for an invalid position. With columns of 80
// and 120 pixels and a horizontal scroll of 30, column 2 starts at 80 + 120 - 30 = 170. Headers
// follow the horizontal scroll but not the vertical one.
wxRect wxCellViewAccessible::CellRect(int row, int col) const {
    if (m_view == nullptr || col < 0 || col >= ColumnCount() || row >= RowCount()) {
        return {};
    }
    int left = 0;
    for (int c = 0; c < col; ++c) {
        left += m_view->GetColumnWidth(static_cast<unsigned>(c));
    }
    const wxPoint offset = m_view->GetScrollOffset();
    const int width = m_view->GetColumnWidth(static_cast<unsigned>(col));
    if (row < 0) {
        // The header stays at the top of the client area.
        return {left - offset.x, 0, width, m_view->GetHeaderHeight()};
    }
    const wxCellViewRowGeometry& geometry = m_view->GetRowGeometry();
    const auto top = static_cast<int>(geometry.GetRowTop(static_cast<unsigned>(row)) - offset.y);
    return {left - offset.x, top, width, geometry.GetRowHeight(static_cast<unsigned>(row))};
}

wxPoint wxCellViewAccessible::ClientOrigin() const {
    return m_view != nullptr ? m_view->ClientToScreen(wxPoint(0, 0)) : wxPoint();
}

// Screen position of the top-level window, which cellExtents subtracts to get window coordinates;
// (0, 0) while there is no realised window.
wxPoint wxCellViewAccessible::WindowOrigin() const {
    GtkWidget* top = m_widget != nullptr ? gtk_widget_get_toplevel(m_widget) : nullptr;
    GdkWindow* window = top != nullptr ? gtk_widget_get_window(top) : nullptr;
    wxPoint origin;
    if (window != nullptr) {
        gdk_window_get_origin(window, &origin.x, &origin.y);
    }
    return origin;
}

bool wxCellViewAccessible::IsRowShowing(int row) const {
    if (m_view == nullptr || !m_view->IsShownOnScreen()) {
        return false;
    }
    if (row < 0) {
        return true;
    }
    // Column 0 is enough, as only the vertical position is tested. Without columns the rectangle
    // is empty and the row does not count as showing.
    const wxRect rect = CellRect(row, 0);
    // GetBottom is the last pixel inside the rectangle. Under a 24-pixel header, a 20-pixel row at
    // top 4 ends at 23 and is hidden; at top 5 it ends at 24 and shows by one pixel.
    return rect.height > 0 && rect.GetBottom() >= m_view->GetHeaderHeight() &&
           rect.GetTop() < m_view->GetClientSize().y;
}

// Goes through the row's id, since that is how the view takes a selection from outside. The row is
// scrolled into sight before Sync, so listeners told of the change find the cell at its final
// place.
bool wxCellViewAccessible::SelectRow(int row) {
    const wxCellViewDataSource* source = m_view != nullptr ? m_view->GetDataSource() : nullptr;
    if (source == nullptr || row < 0 || row >= RowCount()) {
        return false;
    }
    if (!m_view->SelectRowById(source->GetRowId(static_cast<unsigned>(row)))) {
        return false;
    }
    m_view->EnsureRowVisible(row);
    Sync();
    return true;
}

void wxCellViewAccessible::ClearSelection() {
    if (m_view != nullptr) {
        // An empty id is the view's way of clearing the selection.
        m_view->SelectRowById(wxString());
        Sync();
    }
}

// Returns one object per position, created on first request, so a screen reader meets the same
// object each time. Row -1 means the column's header. The result is lent: m_cells holds the
// reference, and callers that pass it on as owned have to add one. The table has to exist first,
// because it becomes the parent.
AtkObject* wxCellViewAccessible::Cell(int row, int col) {
    if (m_table == nullptr || col < 0 || col >= ColumnCount() || row < -1 || row >= RowCount()) {
        return nullptr;
    }
    auto found = m_cells.find({row, col});
    if (found != m_cells.end()) {
        return found->second;
    }
    auto* object = ATK_OBJECT(g_object_new(tableCellType(), nullptr));
    TableCell* cell = cellOf(object);
    cell->owner = this;
    cell->row = row;
    cell->col = col;
    object->role = row < 0 ? ATK_ROLE_COLUMN_HEADER : ATK_ROLE_TABLE_CELL;
    atk_object_set_parent(object, m_table);
    m_cells.emplace(std::pair(row, col), object);
    return object;
}

// Keeps positions below both limits. With 2 rows and 3 columns, cell (2, 0) goes and header (-1,
// 1) stays, because its row of -1 is below any row count.
void wxCellViewAccessible::ReleaseCellsOutside(int rows, int columns) {
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const auto [row, col] = it->first;
        if (row < rows && col < columns) {
            ++it;
            continue;
        }
        AtkObject* object = it->second;
        // The owner is cleared before the notice, so the object already answers as defunct when
        // listeners ask, even if they keep it after the reference is dropped.
        cellOf(object)->owner = nullptr;
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(object);
        it = m_cells.erase(it);
    }
}

// Compares the view with the snapshot and reports only the differences, so extra calls are
// harmless. Without a table nobody has asked yet, and GetTable will take a fresh snapshot. Each
// snapshot value is stored before its general signal goes out, so a nested call does not report
// the same change again.
void wxCellViewAccessible::Sync() {
    if (m_table == nullptr) {
        return;
    }
    const int rows = RowCount();
    const int columns = ColumnCount();
    if (rows != m_rows || columns != m_columns) {
        // Released first, so the text and selection loops below deal only with positions that
        // still exist.
        ReleaseCellsOutside(rows, columns);
        m_rows = rows;
        m_columns = columns;
        g_signal_emit_by_name(m_table, "model-changed");
    }
    // A text a screen reader holds that is no longer the cell's: it is told the new one.
    for (const auto& [place, object] : m_cells) {
        if (object->name == nullptr) {
            continue; // never read
        }
        const wxString now =
            place.first < 0 ? ColumnTitle(place.second) : CellText(place.first, place.second);
        // Held in a variable because the pointer from data() is used twice and has to outlive both
        // calls.
        const wxScopedCharBuffer utf8 = now.utf8_str();
        // Reads the field directly: atk_object_get_name would call cellName, which refreshes the
        // stored text and would hide the difference.
        if (g_strcmp0(object->name, utf8.data()) != 0) {
            atk_object_set_name(object, utf8.data());
        }
    }
    const int selectedRow = m_view != nullptr ? m_view->GetSelectedRow() : -1;
    const int selectedColumn = m_view != nullptr ? m_view->GetSelectedColumn() : -1;
    if (selectedRow != m_selectedRow || selectedColumn != m_selectedColumn) {
        for (const auto& [place, object] : m_cells) {
            // Only the old and the new row can have changed. When the selection moves from row 2
            // to row 5, existing cells of both rows get their present state. The test for row 0
            // and up keeps headers out, since a selected row of -1 would otherwise match them.
            if (place.first >= 0 && (place.first == m_selectedRow || place.first == selectedRow)) {
                atk_object_notify_state_change(object, ATK_STATE_SELECTED,
                                               IsSelected(place.first, place.second));
            }
        }
        m_selectedRow = selectedRow;
        m_selectedColumn = selectedColumn;
        g_signal_emit_by_name(m_table, "selection-changed");
    }
    // Losing the keyboard focus counts as moving to (-1, -1), so the focused cell is told even
    // though the selection stays.
    const std::pair<int, int> active = HasFocus() ? ActiveCell() : std::pair(-1, -1);
    if (active != m_active) {
        const std::pair<int, int> previous = m_active;
        m_active = active;
        NotifyFocus(previous, active);
    }
}

void wxCellViewAccessible::NotifyFocus(const std::pair<int, int>& previous, const std::pair<int, int>& now) {
    // Looked up rather than fetched through Cell, so no object is created just to say it lost the
    // focus. The pair (-1, -1) finds nothing, because Cell refuses a negative column.
    auto known = m_cells.find(previous);
    if (known != m_cells.end()) {
        atk_object_notify_state_change(known->second, ATK_STATE_FOCUSED, FALSE);
    }
    if (now.first < 0) {
        return;
    }
    // The cell the keyboard moved to is what a screen reader reads next.
    AtkObject* cell = Cell(now.first, now.second);
    if (cell != nullptr) {
        atk_object_notify_state_change(cell, ATK_STATE_FOCUSED, TRUE);
        // The table manages its descendants, so this signal on the table, carrying the cell, tells
        // a screen reader which child is now active.
        g_signal_emit_by_name(m_table, "active-descendant-changed", cell);
    }
}
