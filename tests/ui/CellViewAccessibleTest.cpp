// What a screen reader is told of a cell view: the view's ATK object read in-process, as the
// accessibility bridge reads it before it sends the answers over AT-SPI.
#include "CellViewFixture.h"

#include "ui/controls/wxAccessibleDescription.h"
#include "ui/controls/wxCellViewAccessible.h"

#include <wx/panel.h>
#include <wx/uiaction.h>

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The signals an assistive technology listens to, as they are emitted.
struct Heard {
    int selectionChanges = 0;
    int modelChanges = 0;
    // Borrowed pointers, kept to be compared with the cells the table gives out.
    std::vector<AtkObject*> activeDescendants;
    std::vector<std::string> renamed; // the new names
};

// `data` is the Heard given to g_signal_connect, so that object must outlive the connection.
void onSelectionChanged(AtkObject*, gpointer data) {
    ++static_cast<Heard*>(data)->selectionChanges;
}

void onModelChanged(AtkObject*, gpointer data) {
    ++static_cast<Heard*>(data)->modelChanges;
}

void onActiveDescendant(AtkObject*, gpointer child, gpointer data) {
    static_cast<Heard*>(data)->activeDescendants.push_back(static_cast<AtkObject*>(child));
}

void onPropertyChange(AtkObject* object, AtkPropertyValues* values, gpointer data) {
    // The signal is emitted for other properties too. The name is read back from the object, not
    // from the signal's values, so the object must already answer with its new name when it emits.
    if (std::string(values->property_name) == "accessible-name") {
        static_cast<Heard*>(data)->renamed.emplace_back(atk_object_get_name(object));
    }
}

// A missing object and a missing name both become "", since a std::string cannot be built from a
// null pointer.
std::string nameOf(AtkObject* object) {
    const char* name = object != nullptr ? atk_object_get_name(object) : nullptr;
    return name != nullptr ? name : "";
}

bool hasState(AtkObject* object, AtkStateType state) {
    // The call returns a reference of its own, which is released once the state has been looked
    // up.
    AtkStateSet* states = atk_object_ref_state_set(object);
    const bool found = atk_state_set_contains_state(states, state);
    g_object_unref(states);
    return found;
}

// A cell by its place, without keeping a reference (the table holds each cell it gave out).
AtkObject* cellAt(AtkObject* table, int row, int col) {
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, col);
    // Null for a place outside the table is passed on, so tests can check for it.
    if (cell != nullptr) {
        g_object_unref(cell);
    }
    return cell;
}

// AT-SPI's GetIndexAt, GetRowAtIndex and GetColumnAtIndex are answered by the bridge with these
// calls, which ATK marks deprecated for its own users.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
gint indexAt(AtkObject* table, int row, int col) {
    return atk_table_get_index_at(ATK_TABLE(table), row, col);
}
gint rowAtIndex(AtkObject* table, int index) {
    return atk_table_get_row_at_index(ATK_TABLE(table), index);
}
gint columnAtIndex(AtkObject* table, int index) {
    return atk_table_get_column_at_index(ATK_TABLE(table), index);
}
G_GNUC_END_IGNORE_DEPRECATIONS

class CellViewAccessibleTest : public test::CellViewFixture {
protected:
    // The table belongs to the inner widget that wxWidgets draws on. The pointer is borrowed: a
    // test that outlives the view must take its own reference.
    AtkObject* Table() const { return gtk_widget_get_accessible(view_->m_wxwindow); }

    // Connects to the table only; name changes are signalled by the cells, so a test that wants
    // them connects to the cell itself. Call StopListening before `heard` goes out of scope, or a
    // later signal would write to a dead object.
    void Listen(Heard& heard) {
        AtkObject* table = Table();
        g_signal_connect(table, "selection-changed", G_CALLBACK(onSelectionChanged), &heard);
        g_signal_connect(table, "model-changed", G_CALLBACK(onModelChanged), &heard);
        g_signal_connect(table, "active-descendant-changed", G_CALLBACK(onActiveDescendant), &heard);
    }
    void StopListening(Heard& heard) { g_signal_handlers_disconnect_by_data(Table(), &heard); }

    // Hands the view a focus event directly, so these tests need no real keyboard focus on the
    // display.
    void Focus(bool on) {
        wxFocusEvent event(on ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, view_->GetId());
        event.SetEventObject(view_);
        view_->ProcessWindowEvent(event);
    }
};

// Reads the same cells by place, by child index and from the cell itself, and expects the answers
// to agree. With 3 columns and 4 rows, the children 0 to 2 are the headers and 3 to 14 the cells.
TEST_F(CellViewAccessibleTest, IsATableOfTheRowsColumnsAndCellTexts) {
    AddRows(4);
    AtkObject* table = Table();
    ASSERT_TRUE(ATK_IS_TABLE(table));
    ASSERT_TRUE(ATK_IS_SELECTION(table));
    EXPECT_EQ(atk_object_get_role(table), ATK_ROLE_TABLE);
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 4);
    EXPECT_EQ(atk_table_get_n_columns(ATK_TABLE(table)), 3);

    const char* titles[] = {"Host", "Address", "Latency"};
    for (int col = 0; col < 3; ++col) {
        AtkObject* header = atk_table_get_column_header(ATK_TABLE(table), col);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(atk_object_get_role(header), ATK_ROLE_COLUMN_HEADER);
        EXPECT_EQ(nameOf(header), titles[col]);
        EXPECT_STREQ(atk_table_get_column_description(ATK_TABLE(table), col), titles[col]);
    }
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            SCOPED_TRACE(testing::Message() << row << "," << col);
            AtkObject* cell = cellAt(table, row, col);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(atk_object_get_role(cell), ATK_ROLE_TABLE_CELL);
            EXPECT_EQ(nameOf(cell), std::string(source_.GetCellText(row, col).utf8_str()));
            EXPECT_EQ(atk_object_get_parent(cell), table);
            // The index has to lead back to the same row and column, because a client may hold
            // nothing but the index.
            const int index = indexAt(table, row, col);
            EXPECT_EQ(atk_object_get_index_in_parent(cell), index);
            EXPECT_EQ(rowAtIndex(table, index), row);
            EXPECT_EQ(columnAtIndex(table, index), col);
            // The pointers are compared, not the names: two objects for one cell would look like
            // two cells to a client. This call returns a reference, released below.
            AtkObject* child = atk_object_ref_accessible_child(table, index);
            EXPECT_EQ(child, cell) << "the same object by either way";
            g_object_unref(child);
            gint cellRow = -1;
            gint cellColumn = -1;
            ASSERT_TRUE(atk_table_cell_get_position(ATK_TABLE_CELL(cell), &cellRow, &cellColumn));
            EXPECT_EQ(cellRow, row);
            EXPECT_EQ(cellColumn, col);
            // The caller owns the returned array, hence the unref at the end of the loop body.
            GPtrArray* headers = atk_table_cell_get_column_header_cells(ATK_TABLE_CELL(cell));
            ASSERT_EQ(headers->len, 1u);
            EXPECT_EQ(nameOf(static_cast<AtkObject*>(g_ptr_array_index(headers, 0))), titles[col]);
            g_ptr_array_unref(headers);
        }
    }
    // The headers come first among the children, then the rows.
    EXPECT_EQ(atk_object_get_n_accessible_children(table), 3 * 5);
    // Index 2 is the last header: it has a column but no row.
    EXPECT_EQ(rowAtIndex(table, 2), -1) << "a header is in no row";
    EXPECT_EQ(columnAtIndex(table, 2), 2);
    // Row 4, column 3 and child 15 are each one past the end and must give null, not a
    // neighbouring cell.
    EXPECT_EQ(cellAt(table, 4, 0), nullptr);
    EXPECT_EQ(cellAt(table, 0, 3), nullptr);
    EXPECT_EQ(atk_object_ref_accessible_child(table, 15), nullptr);
    EXPECT_TRUE(hasState(table, ATK_STATE_MANAGES_DESCENDANTS));
}

// Where a cell is: what a screen magnifier follows and what a click of the screen reader hits.
TEST_F(CellViewAccessibleTest, CellsLieWhereTheViewDrawsThem) {
    AddRows(6);
    AtkObject* table = Table();
    // Screen positions are this origin plus the offsets inside the view, so the expected values
    // follow the window wherever it is placed.
    const wxPoint origin = view_->ClientToScreen(wxPoint(0, 0));
    // The first cell, one in between and the last one, so that an error in adding up widths or
    // heights shows.
    for (const auto& [row, col] : {std::pair(0, 0), std::pair(1, 1), std::pair(5, 2)}) {
        SCOPED_TRACE(testing::Message() << row << "," << col);
        gint x = 0;
        gint y = 0;
        gint width = 0;
        gint height = 0;
        atk_component_get_extents(ATK_COMPONENT(cellAt(table, row, col)), &x, &y, &width, &height,
                                  ATK_XY_SCREEN);
        EXPECT_EQ(x, origin.x + ColumnLeft(col));
        EXPECT_EQ(y, origin.y + RowTop(row));
        EXPECT_EQ(width, source_.GetColumnWidth(col));
        EXPECT_EQ(height, source_.GetRowHeight(row));
        // The centre is converted to screen coordinates because the question is asked in
        // ATK_XY_SCREEN.
        const wxPoint centre = view_->ClientToScreen(CellCentre(row, col));
        EXPECT_TRUE(atk_component_contains(ATK_COMPONENT(cellAt(table, row, col)), centre.x, centre.y,
                                           ATK_XY_SCREEN));
        atk_component_get_extents(ATK_COMPONENT(cellAt(table, row, col)), &x, &y, &width, &height,
                                  ATK_XY_PARENT);
        // Relative to the parent the window's origin drops out, leaving the plain column offset.
        EXPECT_EQ(x, ColumnLeft(col));
    }
    // The header is at the top of the view, above the rows, and shares its left edge with the
    // cells of its column.
    AtkObject* header = atk_table_get_column_header(ATK_TABLE(table), 1);
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    atk_component_get_extents(ATK_COMPONENT(header), &x, &y, &width, &height, ATK_XY_PARENT);
    EXPECT_EQ(x, ColumnLeft(1));
    EXPECT_EQ(y, 0);
    EXPECT_EQ(height, view_->GetHeaderHeight());
    EXPECT_TRUE(hasState(cellAt(table, 0, 0), ATK_STATE_SHOWING));
}

// Selects first through the view and then through ATK, checking the other side each time. The
// signal count adds up over the test: 1 after the view's change, 2 after the screen reader's.
TEST_F(CellViewAccessibleTest, RowSelectionIsTheTablesSelectionBothWays) {
    AddRows(5);
    view_->SetSelectionMode(RowSelection);
    AtkObject* table = Table();
    Heard heard;
    Listen(heard);

    ASSERT_TRUE(view_->SelectRowById(source_.GetRowId(1)));
    EXPECT_EQ(heard.selectionChanges, 1);
    EXPECT_TRUE(atk_table_is_row_selected(ATK_TABLE(table), 1));
    EXPECT_FALSE(atk_table_is_row_selected(ATK_TABLE(table), 2));
    gint* rows = nullptr;
    // The array is allocated for the caller and has to be freed with g_free.
    ASSERT_EQ(atk_table_get_selected_rows(ATK_TABLE(table), &rows), 1);
    EXPECT_EQ(rows[0], 1);
    g_free(rows);
    // ATK counts selected children, so one selected row of three columns counts as 3, and the
    // positions 0 to 2 are its cells from left to right.
    ASSERT_EQ(atk_selection_get_selection_count(ATK_SELECTION(table)), 3);
    for (int col = 0; col < 3; ++col) {
        AtkObject* selected = atk_selection_ref_selection(ATK_SELECTION(table), col);
        EXPECT_EQ(selected, cellAt(table, 1, col));
        EXPECT_TRUE(hasState(selected, ATK_STATE_SELECTED));
        g_object_unref(selected);
        EXPECT_TRUE(atk_selection_is_child_selected(ATK_SELECTION(table), indexAt(table, 1, col)));
    }
    EXPECT_FALSE(hasState(cellAt(table, 2, 0), ATK_STATE_SELECTED));

    // The screen reader selects: the view selects and tells its owner, as after a click.
    events_.clear();
    // Naming any cell selects its whole row: the index of row 3, column 2 selects row 3. The
    // events were cleared just before, so the single event expected below belongs to this request
    // and not to SelectRowById.
    ASSERT_TRUE(atk_selection_add_selection(ATK_SELECTION(table), indexAt(table, 3, 2)));
    EXPECT_EQ(view_->GetSelectedRow(), 3);
    EXPECT_EQ(view_->GetSelectedRowId(), source_.GetRowId(3));
    const auto changed = Take(wxEVT_CELLVIEW_SELECTION_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value, 3);
    EXPECT_EQ(heard.selectionChanges, 2);
    // One row is selected at a time, so row 1 gave way to row 3.
    EXPECT_FALSE(hasState(cellAt(table, 1, 0), ATK_STATE_SELECTED));

    // Rows run from 0 to 4, so 5 does not exist. Row 1 does, but it is no longer selected, and a
    // refused removal must report false.
    EXPECT_FALSE(atk_table_add_row_selection(ATK_TABLE(table), 5)) << "no such row";
    EXPECT_FALSE(atk_table_remove_row_selection(ATK_TABLE(table), 1)) << "not selected";
    ASSERT_TRUE(atk_table_add_row_selection(ATK_TABLE(table), 0));
    EXPECT_EQ(view_->GetSelectedRow(), 0);
    ASSERT_TRUE(atk_selection_clear_selection(ATK_SELECTION(table)));
    EXPECT_EQ(view_->GetSelectedRow(), -1);
    EXPECT_EQ(atk_selection_get_selection_count(ATK_SELECTION(table)), 0);
    // A null array pointer is allowed when only the count is wanted.
    EXPECT_EQ(atk_table_get_selected_rows(ATK_TABLE(table), nullptr), 0);
    StopListening(heard);
}

// In cell selection only the clicked cell is selected, as the view draws it.
TEST_F(CellViewAccessibleTest, CellSelectionSelectsTheOneCell) {
    // The selection mode is not set here, so this relies on the view starting in cell selection.
    AddRows(4);
    AtkObject* table = Table();
    SendMouse(view_, wxEVT_LEFT_DOWN, CellCentre(2, 1));
    // The view still reports the clicked cell's row, while ATK must not call that row selected:
    // only one of its three cells is.
    ASSERT_EQ(view_->GetSelectedRow(), 2);
    EXPECT_TRUE(atk_table_is_selected(ATK_TABLE(table), 2, 1));
    EXPECT_FALSE(atk_table_is_selected(ATK_TABLE(table), 2, 0));
    EXPECT_FALSE(atk_table_is_row_selected(ATK_TABLE(table), 2));
    ASSERT_EQ(atk_selection_get_selection_count(ATK_SELECTION(table)), 1);
    AtkObject* selected = atk_selection_ref_selection(ATK_SELECTION(table), 0);
    EXPECT_EQ(selected, cellAt(table, 2, 1));
    g_object_unref(selected);
}

// The cell the keyboard is on is the table's active descendant, focused, and follows the keys.
TEST_F(CellViewAccessibleTest, TheKeyboardsCellIsFocusedAndAnnounced) {
    // The announcements add up: one for gaining focus, then one for each of the two key presses,
    // which is 3, with the last on row 2. In row selection the announced cell is the one in the
    // first column.
    AddRows(5);
    view_->SetSelectionMode(RowSelection);
    AtkObject* table = Table();
    Heard heard;
    Listen(heard);
    Focus(true);
    ASSERT_EQ(heard.activeDescendants.size(), 1u) << "focus lands on the first row";
    EXPECT_EQ(heard.activeDescendants.back(), cellAt(table, 0, 0));
    EXPECT_TRUE(hasState(cellAt(table, 0, 0), ATK_STATE_FOCUSED));

    SendKey(WXK_DOWN);
    SendKey(WXK_DOWN);
    ASSERT_EQ(heard.activeDescendants.size(), 3u);
    EXPECT_EQ(heard.activeDescendants.back(), cellAt(table, 2, 0));
    EXPECT_EQ(nameOf(heard.activeDescendants.back()), std::string(source_.GetCellText(2, 0).utf8_str()));
    EXPECT_TRUE(hasState(cellAt(table, 2, 0), ATK_STATE_FOCUSED));
    // Only one cell may be focused at a time, so the first has to lose the state when the keys
    // move on.
    EXPECT_FALSE(hasState(cellAt(table, 0, 0), ATK_STATE_FOCUSED));

    // Losing focus takes away the focused state only.
    Focus(false);
    EXPECT_FALSE(hasState(cellAt(table, 2, 0), ATK_STATE_FOCUSED));
    EXPECT_TRUE(hasState(cellAt(table, 2, 0), ATK_STATE_SELECTED)) << "the selection stays";
    StopListening(heard);
}

// Without a mouse the context menu of the selected row is one key away: the menu key, or
// Shift+F10, typed on the display while the view has the focus.
TEST_F(CellViewAccessibleTest, TheContextMenuOpensFromTheKeyboard) {
    AddRows(3);
    frame_->Raise();
    view_->SetFocus();
    // Polls a condition up to 200 times with 10 ms between tries, so at least 2 seconds pass
    // before it gives up, and returns as soon as the condition holds. Events are pumped between
    // tries, since real key presses and focus changes arrive through the event loop.
    const auto settle = [this](const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) {
                return true;
            }
            Pump();
            wxMilliSleep(10);
        }
        return false;
    };
    // The simulator types into whichever window has the focus, so without it the keys would go
    // elsewhere and the checks below would mean nothing.
    ASSERT_TRUE(settle([this] { return wxWindow::FindFocus() == view_; }));
    wxUIActionSimulator sim;
    events_.clear();
    sim.Char(WXK_MENU);
    EXPECT_TRUE(settle([this] { return !Take(wxEVT_CONTEXT_MENU).empty(); })) << "the menu key";
    sim.Char(WXK_F10, wxMOD_SHIFT);
    EXPECT_TRUE(settle([this] { return !Take(wxEVT_CONTEXT_MENU).empty(); })) << "Shift+F10";
}

// A changed text, a new or a removed row reach a screen reader that holds the old table.
TEST_F(CellViewAccessibleTest, ChangesAreToldAsTheyHappen) {
    AddRows(4);
    AtkObject* table = Table();
    AtkObject* cell = cellAt(table, 2, 2);
    AtkObject* last = cellAt(table, 3, 0);
    // Its row is removed below and the pointer is still used afterwards, so the test needs a
    // reference of its own.
    g_object_ref(last);
    const std::string before = nameOf(cell);
    Heard heard;
    Listen(heard);
    // A new text is signalled by the cell, not by the table, so Listen does not cover it.
    g_signal_connect(cell, "property-change", G_CALLBACK(onPropertyChange), &heard);

    source_.SetCellText("Timeout [no answer within 5 s]", 2, 2);
    // Exactly one signal for one change; a second would make a screen reader speak the text twice.
    ASSERT_EQ(heard.renamed.size(), 1u) << "was " << before;
    EXPECT_EQ(heard.renamed[0], "Timeout [no answer within 5 s]");
    EXPECT_EQ(nameOf(cell), "Timeout [no answer within 5 s]");

    AddRows(1);
    EXPECT_EQ(heard.modelChanges, 1);
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 5);
    // Removed from the end, so that the second call still means the original row 3, the row of
    // `last`. With the row added before, that makes three model changes: each is signalled by
    // itself, not merged.
    source_.RemoveRow(4);
    source_.RemoveRow(3);
    EXPECT_EQ(heard.modelChanges, 3);
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 3);
    EXPECT_TRUE(hasState(last, ATK_STATE_DEFUNCT)) << "a cell of a removed row is gone";
    // The object outlives its row because of the reference, but no longer has a text.
    EXPECT_EQ(nameOf(last), "");
    g_object_unref(last);
    g_signal_handlers_disconnect_by_data(cell, &heard);
    StopListening(heard);
}

// The ampersand marks a keyboard mnemonic in a label and must not reach the spoken name, so
// "&Hosts" is read as "Hosts".
TEST_F(CellViewAccessibleTest, NamedAsDescribedAndOtherWidgetsKeepTheirOwnObjects) {
    wxAccessibleDescription::Describe(view_, "&Hosts", wxAccessibleDescription::Role::Table);
    EXPECT_EQ(wxAccessibleDescription::NameOf(view_), "Hosts");
    EXPECT_EQ(wxAccessibleDescription::RoleNameOf(view_), "table");
    EXPECT_EQ(nameOf(Table()), "Hosts");
    // Another window of the same widget class is answered as GTK answers it.
    auto* panel = new wxPanel(frame_);
    AtkObject* own = gtk_widget_get_accessible(panel->m_wxwindow);
    ASSERT_NE(own, nullptr);
    // The table object belongs to the cell view alone: the plain panel has to get a different
    // object that is no table and whose parent is the frame's own.
    EXPECT_NE(own, Table());
    EXPECT_FALSE(ATK_IS_TABLE(own));
    EXPECT_EQ(atk_object_get_parent(own), gtk_widget_get_accessible(frame_->m_wxwindow));
}

// A screen reader may keep the table after the view is gone: it then answers with nothing.
TEST_F(CellViewAccessibleTest, ATableKeptAfterTheViewIsGoneIsEmpty) {
    AddRows(3);
    AtkObject* table = Table();
    // Both references are taken while the view still exists; without them the objects could be
    // freed with it and the calls below would use dead pointers.
    g_object_ref(table);
    AtkObject* cell = cellAt(table, 1, 1);
    g_object_ref(cell);
    view_->Destroy();
    // Cleared because the window is destroyed, so that nothing later reaches it through the
    // member.
    view_ = nullptr;
    Pump();
    // There were three rows, so 0 shows that the table no longer asks the destroyed view. Each
    // query has to stay harmless: counts are 0 and a place that used to hold a cell gives null.
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 0);
    EXPECT_EQ(atk_object_get_n_accessible_children(table), 0);
    EXPECT_EQ(atk_table_ref_at(ATK_TABLE(table), 1, 1), nullptr);
    EXPECT_TRUE(hasState(table, ATK_STATE_DEFUNCT));
    // The cell is marked defunct as well, since a client may have kept the cell without its table.
    EXPECT_TRUE(hasState(cell, ATK_STATE_DEFUNCT));
    EXPECT_EQ(nameOf(cell), "");
    g_object_unref(cell);
    g_object_unref(table);
}

} // namespace
