/*
 * Runs the modal GTK dialogs for choosing a codec and for editing an encoder element's properties,
 * and closes windows that appeared during a run. The codec dialog fills its list from the
 * enumerator matching the media kind and the active radio button, and on Close has that enumerator
 * make the chosen codec, whose reference goes to the caller. The property dialog builds one
 * control for each editable GObject property and writes changed values back after OK. Window
 * closing rests on a shared snapshot: SnapshotWindows must run first, and
 * CloseWindowsOpenedSinceSnapshot uses it up.
 */
#include "ravelin/dialogs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ravelin/codecs.h"
#include "ravelin/log.h"

namespace ravelin {

// GDK has no default display until one has been opened, so this is false before GTK was started
// with a display.
bool DisplayAvailable() { return gdk_display_get_default() != nullptr; }

// --- the compression dialog ---------------------------------------------------

namespace {

class CDialogCompression {
 public:
  explicit CDialogCompression(GtkWindow* parent);
  ~CDialogCompression() {
    // Still set only if nobody called TakeSelection; the reference is then ours to drop.
    if (selected_ != nullptr) selected_->vtbl->Release(selected_);
    gtk_widget_destroy(dialog_);
  }
  CDialogCompression(const CDialogCompression&) = delete;
  CDialogCompression& operator=(const CDialogCompression&) = delete;

  // The dialog's answer: kCloseResponse, kCancelResponse or kFailedResponse.
  int Run(int initial);
  // The chosen codec (the caller's reference), or null.
  RavelinCodec* TakeSelection() {
    RavelinCodec* s = selected_;
    // Clearing the field hands the reference over; otherwise the destructor would release the
    // codec the caller now holds.
    selected_ = nullptr;
    return s;
  }

 private:
  void OnInitParameter(int parameter);
  void Refill();
  int OnClose();
  bool Active(int i) const { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio_[i])); }

  static void OnToggled(GtkToggleButton* button, gpointer self) {
    // A change of choice toggles two buttons; the one switched on refills.
    if (gtk_toggle_button_get_active(button)) static_cast<CDialogCompression*>(self)->Refill();
  }

  GtkWidget* dialog_ = nullptr;
  GtkWidget* radio_[3] = {};
  GtkWidget* list_ = nullptr;
  GtkListStore* store_ = nullptr;  // held by the list
  bool video_ = false;
  int kind_ = 0;  // 0 none, 1 Windows Media codec, 2 external codec
  RavelinCodec* selected_ = nullptr;
};

CDialogCompression::CDialogCompression(GtkWindow* parent) {
  dialog_ = gtk_dialog_new();
  gtk_widget_set_name(dialog_, kCompressionDialogName);
  gtk_window_set_title(GTK_WINDOW(dialog_), " Compression");
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog_), parent);
  gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(GTK_WINDOW(dialog_), 440, 320);

  GtkWidget* box = gtk_vbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  const char* labels[3] = {"Don't compress", "Use Windows Media codec", "Use external codec"};
  const char* names[3] = {kDontCompressName, kWindowsMediaName, kExternalName};
  for (int i = 0; i < 3; ++i) {
    radio_[i] = i == 0 ? gtk_radio_button_new_with_label(nullptr, labels[i])
                       : gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(radio_[0]), labels[i]);
    gtk_widget_set_name(radio_[i], names[i]);
    gtk_box_pack_start(GTK_BOX(box), radio_[i], FALSE, FALSE, 0);
  }
  // Column 0 is the text shown; column 1 is the codec's index in its enumerator, which OnClose
  // reads back.
  store_ = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
  list_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  // The tree view took its own reference, so dropping ours leaves the store alive exactly as long
  // as the view.
  g_object_unref(store_);
  gtk_widget_set_name(list_, kCodecListName);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list_), FALSE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(list_), gtk_tree_view_column_new_with_attributes(
                                                        "", gtk_cell_renderer_text_new(), "text", 0, nullptr));
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroll), list_);
  gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), box, TRUE, TRUE, 0);

  GtkWidget* close = gtk_dialog_add_button(GTK_DIALOG(dialog_), "Close", kCloseResponse);
  gtk_widget_set_name(close, "cmdClose204");
  GtkWidget* cancel = gtk_dialog_add_button(GTK_DIALOG(dialog_), "Cancel", kCancelResponse);
  gtk_widget_set_name(cancel, "cmdCancel204");
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), kCloseResponse);

  // Everything starts disabled until the dialog knows what it is for.
  for (GtkWidget* w : radio_) gtk_widget_set_sensitive(w, FALSE);
  gtk_widget_set_sensitive(list_, FALSE);
  // Connected only after all three buttons exist, so that building the group cannot call Refill,
  // which reads the buttons and the list.
  for (GtkWidget* w : radio_) g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), this);
  gtk_widget_show_all(box);
}

void CDialogCompression::OnInitParameter(int parameter) {
  // The high 16 bits choose the media and the low 16 the codec family: 0x10001 is video with
  // Windows Media, 0x10000 video with external codecs, 1 sound with Windows Media.
  video_ = (parameter >> 16) == 1;
  const bool windowsMedia = (parameter & 0xFFFF) == 1;
  gtk_window_set_title(GTK_WINDOW(dialog_), video_ ? " Video compression" : " Audio compression");
  gtk_widget_set_sensitive(radio_[0], TRUE);
  gtk_widget_set_sensitive(radio_[windowsMedia ? 1 : 2], TRUE);
  // Windows Media starts on its codec list, external codecs on "Don't compress". The third button
  // stays disabled, so the user can't cross over to the other family.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio_[windowsMedia ? 1 : 0]), TRUE);
  // A button signals only when its state changes. For external codecs button 0 is already active
  // and no signal comes, so this call sets up the list; for Windows Media it repeats the fill,
  // which is harmless because Refill clears first.
  Refill();
}

void CDialogCompression::Refill() {
  gtk_list_store_clear(store_);
  if (Active(0)) {
    gtk_widget_set_sensitive(list_, FALSE);
    return;
  }
  CCodecEnumerator& list = SelectEnumerator(video_, Active(1));
  int count = 0;
  // A failed enumeration is shown as an empty, disabled list instead of an error.
  if (RVL_FAILED(list.EnsureEnumerated()) || RVL_FAILED(list.Count(&count))) count = 0;
  for (int i = 0; i < count; ++i) {
    const char* name = nullptr;
    // An entry without a name gets no row, so row numbers and codec indexes can differ: if index 1
    // is skipped, rows 0 and 1 hold indexes 0 and 2.
    if (RVL_FAILED(list.Name(unsigned(i), &name)) || name == nullptr) continue;
    GtkTreeIter it;
    gtk_list_store_append(store_, &it);
    gtk_list_store_set(store_, &it, 0, name, 1, i, -1);
  }
  GtkTreeIter first;
  const bool any = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store_), &first);
  gtk_widget_set_sensitive(list_, any);
  // Selecting the first row lets the user press Close straight away and get the first codec in the
  // enumerator's order.
  if (any) gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(list_)), &first);
}

int CDialogCompression::OnClose() {
  if (Active(0)) {
    kind_ = 0;
    return kCloseResponse;
  }
  GtkTreeModel* model = nullptr;
  GtkTreeIter it;
  // This happens with an empty list. The answer is still kCloseResponse, but selected_ stays null,
  // so the caller gets no codec.
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list_)), &model, &it))
    return kCloseResponse;  // nothing chosen
  int index = -1;
  gtk_tree_model_get(model, &it, 1, &index, -1);
  const bool windowsMedia = Active(1);
  RavelinCodec* object = nullptr;
  // The enumerator is chosen by the same two values as in Refill, so the stored index means the
  // same entry. Success yields a new reference, kept in selected_.
  if (index < 0 || RVL_FAILED(SelectEnumerator(video_, windowsMedia).Object(unsigned(index), &object)) ||
      object == nullptr)
    return kFailedResponse;
  selected_ = object;
  kind_ = windowsMedia ? 1 : 2;
  return kCloseResponse;
}

int CDialogCompression::Run(int initial) {
  // Must come before the dialog runs: it enables the buttons that the constructor left disabled
  // and fills the list.
  OnInitParameter(initial);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog_));
  if (response == kCloseResponse) return OnClose();
  return kCancelResponse;  // Cancel, or the window closed
}

}  // namespace

// S_OK means the dialog was closed with Close; *object is then the codec, or null for no
// compression or no selection. S_FALSE means cancelled and E_FAIL means no display or a codec that
// could not be made; in both cases *object is left untouched.
HRESULT RunCompressionDialog(GtkWindow* parent, int initial, RavelinCodec** object) {
  if (!DisplayAvailable()) {
    Log("The compression dialog needs the program's GTK display, and none is open.");
    return E_FAIL;
  }
  CDialogCompression dialog(parent);
  switch (dialog.Run(initial)) {
    case kCloseResponse: *object = dialog.TakeSelection(); return S_OK;
    case kFailedResponse: return E_FAIL;
    default: return S_FALSE;
  }
}

// --- a compressor's settings ---------------------------------------------------------

namespace {

// Pairs a property with the widget that edits it. Neither is owned: the spec belongs to the
// object's class and the widget to the dialog, so a pair is usable only until the dialog is
// destroyed.
struct PropertyControl {
  GParamSpec* spec;
  GtkWidget* widget;
};

bool Editable(const GParamSpec* spec) {
  // Both access bits are needed: the control shows the current value and Apply writes a new one. A
  // construct-only property can't be set once the element exists.
  if ((spec->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE || (spec->flags & G_PARAM_CONSTRUCT_ONLY)) return false;
  // The object's own name and parent are not settings.
  if (spec->owner_type == GST_TYPE_OBJECT || spec->owner_type == G_TYPE_OBJECT) return false;
  // Switching on the fundamental type lets every specific enum type match G_TYPE_ENUM. A type
  // added here also needs a case in ControlFor and Apply, whose default branches treat it as a
  // number.
  switch (G_TYPE_FUNDAMENTAL(spec->value_type)) {
    case G_TYPE_BOOLEAN:
    case G_TYPE_INT:
    case G_TYPE_UINT:
    case G_TYPE_LONG:
    case G_TYPE_ULONG:
    case G_TYPE_INT64:
    case G_TYPE_UINT64:
    case G_TYPE_FLOAT:
    case G_TYPE_DOUBLE:
    case G_TYPE_ENUM:
    case G_TYPE_STRING: return true;
    default: return false;
  }
}

// The lowest and highest values of a number property, and whether it holds
// fractions.
void NumberRange(const GParamSpec* spec, double& lo, double& hi, bool& fractional) {
  fractional = false;
  switch (G_TYPE_FUNDAMENTAL(spec->value_type)) {
    case G_TYPE_INT: lo = G_PARAM_SPEC_INT(spec)->minimum; hi = G_PARAM_SPEC_INT(spec)->maximum; break;
    case G_TYPE_UINT: lo = G_PARAM_SPEC_UINT(spec)->minimum; hi = G_PARAM_SPEC_UINT(spec)->maximum; break;
    case G_TYPE_LONG: lo = double(G_PARAM_SPEC_LONG(spec)->minimum); hi = double(G_PARAM_SPEC_LONG(spec)->maximum); break;
    case G_TYPE_ULONG: lo = double(G_PARAM_SPEC_ULONG(spec)->minimum); hi = double(G_PARAM_SPEC_ULONG(spec)->maximum); break;
    case G_TYPE_INT64: lo = double(G_PARAM_SPEC_INT64(spec)->minimum); hi = double(G_PARAM_SPEC_INT64(spec)->maximum); break;
    case G_TYPE_UINT64: lo = double(G_PARAM_SPEC_UINT64(spec)->minimum); hi = double(G_PARAM_SPEC_UINT64(spec)->maximum); break;
    case G_TYPE_FLOAT:
      lo = G_PARAM_SPEC_FLOAT(spec)->minimum;
      hi = G_PARAM_SPEC_FLOAT(spec)->maximum;
      fractional = true;
      break;
    // Takes whatever is left to be a double, which holds because Editable lets no other number
    // type through.
    default:
      lo = G_PARAM_SPEC_DOUBLE(spec)->minimum;
      hi = G_PARAM_SPEC_DOUBLE(spec)->maximum;
      fractional = true;
      break;
  }
  // A spin button counts in doubles; keep the ends where it still counts in ones.
  lo = std::max(lo, -9007199254740992.0);
  // The limit is 2 to the power 53. A 64-bit property with a maximum of 18446744073709551615 gets
  // this as its upper end, while a range of 0 to 100 is unchanged.
  hi = std::min(hi, 9007199254740992.0);
}

GtkWidget* ControlFor(GObject* object, GParamSpec* spec) {
  GValue v = G_VALUE_INIT;
  g_value_init(&v, spec->value_type);
  g_object_get_property(object, spec->name, &v);
  GtkWidget* w = nullptr;
  switch (G_TYPE_FUNDAMENTAL(spec->value_type)) {
    case G_TYPE_BOOLEAN:
      w = gtk_check_button_new();
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), g_value_get_boolean(&v));
      break;
    case G_TYPE_ENUM: {
      w = gtk_combo_box_new_text();
      GEnumClass* e = G_PARAM_SPEC_ENUM(spec)->enum_class;
      const int current = g_value_get_enum(&v);
      // One row is added for each enum value in class order, so row i stands for values[i]. Apply
      // turns the row back into a value by that rule, which also works when the values have gaps.
      for (guint i = 0; i < e->n_values; ++i) {
        gtk_combo_box_append_text(GTK_COMBO_BOX(w), e->values[i].value_nick);
        if (e->values[i].value == current) gtk_combo_box_set_active(GTK_COMBO_BOX(w), int(i));
      }
      break;
    }
    case G_TYPE_STRING:
      w = gtk_entry_new();
      gtk_entry_set_text(GTK_ENTRY(w), g_value_get_string(&v) != nullptr ? g_value_get_string(&v) : "");
      break;
    default: {
      double lo = 0, hi = 0;
      bool fractional = false;
      NumberRange(spec, lo, hi, fractional);
      GValue d = G_VALUE_INIT;
      g_value_init(&d, G_TYPE_DOUBLE);
      // GValue converts any of the number types to double here, so one spin button serves them
      // all.
      g_value_transform(&v, &d);
      w = gtk_spin_button_new_with_range(lo, hi, fractional ? 0.01 : 1);
      gtk_spin_button_set_digits(GTK_SPIN_BUTTON(w), fractional ? 3 : 0);
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), g_value_get_double(&d));
      g_value_unset(&d);
      break;
    }
  }
  g_value_unset(&v);
  // A property called bitrate gets the widget name "prop-bitrate".
  const std::string name = std::string("prop-") + spec->name;
  gtk_widget_set_name(w, name.c_str());
  if (const char* blurb = g_param_spec_get_blurb(spec)) gtk_widget_set_tooltip_text(w, blurb);
  return w;
}

void Apply(GObject* object, const PropertyControl& c) {
  GValue v = G_VALUE_INIT;
  g_value_init(&v, c.spec->value_type);
  switch (G_TYPE_FUNDAMENTAL(c.spec->value_type)) {
    case G_TYPE_BOOLEAN: g_value_set_boolean(&v, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.widget))); break;
    case G_TYPE_ENUM: {
      const int row = gtk_combo_box_get_active(GTK_COMBO_BOX(c.widget));
      GEnumClass* e = G_PARAM_SPEC_ENUM(c.spec)->enum_class;
      // The active row is -1 when no entry matched the current value and none was picked; the
      // property is then left as it is.
      if (row < 0 || guint(row) >= e->n_values) {
        g_value_unset(&v);
        return;
      }
      g_value_set_enum(&v, e->values[row].value);
      break;
    }
    case G_TYPE_STRING: g_value_set_string(&v, gtk_entry_get_text(GTK_ENTRY(c.widget))); break;
    default: {
      GValue d = G_VALUE_INIT;
      g_value_init(&d, G_TYPE_DOUBLE);
      const double x = gtk_spin_button_get_value(GTK_SPIN_BUTTON(c.widget));
      const bool fractional = G_TYPE_FUNDAMENTAL(c.spec->value_type) == G_TYPE_FLOAT ||
                              G_TYPE_FUNDAMENTAL(c.spec->value_type) == G_TYPE_DOUBLE;
      // Rounded because the conversion to an integer type drops the fraction: 2.9999 would
      // otherwise become 2 instead of 3.
      g_value_set_double(&d, fractional ? x : std::round(x));
      g_value_transform(&d, &v);
      g_value_unset(&d);
      break;
    }
  }
  // Only what the person changed is set: untouched settings keep the
  // element's own defaults exactly (a spin button rounds some of them).
  GValue old = G_VALUE_INIT;
  g_value_init(&old, c.spec->value_type);
  g_object_get_property(object, c.spec->name, &old);
  // An unset text shows as an empty entry; left empty, it stays unset (an
  // encoder may take "" for a setting of its own).
  const bool unsetText = G_TYPE_FUNDAMENTAL(c.spec->value_type) == G_TYPE_STRING && g_value_get_string(&old) == nullptr &&
                         *gtk_entry_get_text(GTK_ENTRY(c.widget)) == '\0';
  if (!unsetText && g_param_values_cmp(c.spec, &old, &v) != 0) {
    // Lets the property's own spec adjust the value to what it allows before it is set.
    g_param_value_validate(c.spec, &v);
    g_object_set_property(object, c.spec->name, &v);
  }
  g_value_unset(&old);
  g_value_unset(&v);
}

}  // namespace

// The result tells whether the dialog was shown, not whether anything changed: it is true after
// Cancel too. False means no display, no element, or no property that can be edited.
bool ShowCompressorProperties(GtkWindow* owner, GstElement* element) {
  if (!DisplayAvailable() || element == nullptr) return false;
  guint n = 0;
  GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &n);
  std::vector<GParamSpec*> editable;
  for (guint i = 0; i < n; ++i)
    if (Editable(specs[i])) editable.push_back(specs[i]);
  // Frees only the array. The specs belong to the element's class, so the pointers kept in
  // editable stay valid.
  g_free(specs);
  if (editable.empty()) return false;

  GstElementFactory* factory = gst_element_get_factory(element);
  const char* longName = factory != nullptr ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME)
                                            : GST_OBJECT_NAME(element);
  const std::string title = std::string(longName) + " settings";
  GtkWidget* dialog = gtk_dialog_new_with_buttons(title.c_str(), owner, GTK_DIALOG_MODAL, "Cancel",
                                                  GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_OK, nullptr);
  gtk_widget_set_name(dialog, kPropertiesDialogName);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 520, 480);
  GtkWidget* table = gtk_table_new(guint(editable.size()), 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 8);
  gtk_table_set_row_spacings(GTK_TABLE(table), 2);
  gtk_container_set_border_width(GTK_CONTAINER(table), 8);
  std::vector<PropertyControl> controls;
  for (guint row = 0; row < editable.size(); ++row) {
    GParamSpec* spec = editable[row];
    GtkWidget* label = gtk_label_new(g_param_spec_get_nick(spec));
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
    GtkWidget* control = ControlFor(G_OBJECT(element), spec);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    gtk_table_attach(GTK_TABLE(table), control, 1, 2, row, row + 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                     GTK_FILL, 0, 0);
    controls.push_back({spec, control});
  }
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  // A table can't scroll by itself, so it is put in a viewport.
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), table);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scroll, TRUE, TRUE, 0);
  gtk_widget_show_all(scroll);
  // Apply reads the widgets, so it has to run before the dialog is destroyed. Cancel or closing
  // the window writes nothing.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK)
    for (const PropertyControl& c : controls) Apply(G_OBJECT(element), c);
  gtk_widget_destroy(dialog);
  return true;
}

// Gives the first active toplevel found, or null when there is none or no display. The pointer is
// borrowed; the caller gets no reference.
GtkWindow* ActiveWindow() {
  if (!DisplayAvailable()) return nullptr;
  GtkWindow* active = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr && active == nullptr; l = l->next)
    if (gtk_window_is_active(GTK_WINDOW(l->data))) active = GTK_WINDOW(l->data);
  g_list_free(all);
  return active;
}

// --- the window snapshot --------------------------------------------------------------

namespace {

// The windows open when the run started, each held so that its address
// cannot be taken by a new window while the run lasts.
std::vector<GtkWidget*>& Snapshot() {
  static std::vector<GtkWidget*> windows;
  return windows;
}
// Without a snapshot nothing is closed: every window would count as new.
bool snapshotTaken = false;

}  // namespace

void ClearWindowSnapshot() {
  for (GtkWidget* w : Snapshot()) g_object_unref(w);
  Snapshot().clear();
  snapshotTaken = false;
}

void SnapshotWindows() {
  // Releases an earlier snapshot first; its references would otherwise be lost when the new one is
  // added.
  ClearWindowSnapshot();
  snapshotTaken = true;
  if (!DisplayAvailable()) return;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) Snapshot().push_back(GTK_WIDGET(g_object_ref(l->data)));
  g_list_free(all);
}

void CloseWindowsOpenedSinceSnapshot() {
  if (snapshotTaken && DisplayAvailable()) {
    // Held while walking: destroying one window may destroy others with it.
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next) g_object_ref(l->data);
    for (GList* l = all; l != nullptr; l = l->next) {
      auto* w = GTK_WIDGET(l->data);
      // A window in the snapshot was open before the run and is kept. Comparing addresses is
      // enough because the snapshot's references keep them from being reused.
      if (std::find(Snapshot().begin(), Snapshot().end(), w) != Snapshot().end()) continue;
      // Popups such as menus and tooltips are left alone; only ordinary windows are closed.
      if (gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_TOPLEVEL) continue;
      Log("Closing a window opened during the run: %s", gtk_window_get_title(GTK_WINDOW(w)) != nullptr
                                                            ? gtk_window_get_title(GTK_WINDOW(w))
                                                            : "(untitled)");
      gtk_widget_destroy(w);
    }
    // Drops the references taken above together with the list.
    g_list_free_full(all, g_object_unref);
  }
  // Runs even when nothing was closed, so the held windows are released and a second call without
  // a new snapshot closes nothing.
  ClearWindowSnapshot();
}

}  // namespace ravelin
