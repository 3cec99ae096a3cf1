/*
 * Implements the screen tree: nodes with geometry, state and content, controllers that select
 * pages, and transitions that change node properties over time. A click runs the package's
 * actions, which select pages, start transitions or ask for a scene, and then the sound and the
 * bound handlers. Whether a node is shown is worked out on each query by walking up to the root,
 * so changing a flag or a page needs no update pass. Transitions find nodes by path and write
 * through set_property(), so the setters' handling of bad numbers covers them too. The scene
 * opener, sound player and package are read from the root.
 */
#include "platform/ui/ui_node.h"

#include <algorithm>
#include <cmath>

namespace snowy {
namespace {

constexpr std::pair<UiKind, std::string_view> kKindNames[] = {
    {UiKind::component, "component"},   {UiKind::button, "button"},
    {UiKind::text_field, "text_field"}, {UiKind::text_input, "text_input"},
    {UiKind::loader, "loader"},         {UiKind::image, "image"},
    {UiKind::slider, "slider"},         {UiKind::list, "list"},
    {UiKind::graph, "graph"},           {UiKind::group, "group"},
};

float non_negative(float v) { return std::isfinite(v) && v > 0 ? v : 0; }

}  // namespace

std::string_view ui_kind_name(UiKind kind) {
  for (auto& [k, n] : kKindNames)
    if (k == kind) return n;
  return "component";
}

std::optional<UiKind> ui_kind_from_name(std::string_view name) {
  for (auto& [k, n] : kKindNames)
    if (n == name) return k;
  return std::nullopt;
}

// --- Controller ---------------------------------------------------------------------------------

Controller::Controller(std::string name, int page_count, int selected_index)
    : name_(std::move(name)), page_count_(std::max(page_count, 0)), selected_(0) {
  // An index outside the pages leaves page 0 selected. With no pages the index is 0 as well, and
  // set_selected_index() then refuses whatever it is given.
  if (selected_index >= 0 && selected_index < page_count_) selected_ = selected_index;
}

bool Controller::set_selected_index(int index) {
  if (index < 0 || index >= page_count_) return false;
  // The page is stored before the listeners run, so they read the new one. Choosing the current
  // page succeeds without calling them.
  if (index != selected_) {
    selected_ = index;
    changed_.invoke(index);
  }
  return true;
}

// --- Transition ---------------------------------------------------------------------------------

Transition::Transition(UiNode& owner, std::string name, double duration_seconds)
    : owner_(owner),
      name_(std::move(name)),
      duration_(std::isfinite(duration_seconds) && duration_seconds > 0 ? duration_seconds : 0) {}

void Transition::play() {
  elapsed_ = 0;
  playing_ = true;
  // The empty span at time 0 applies what is due at the very start; advance() would miss it,
  // because its spans leave out their first instant.
  apply_span(0, 0, true);
  if (duration_ <= 0) playing_ = false;
}

void Transition::advance(double seconds) {
  // Written as !(seconds > 0) so that NaN is turned away along with zero and negative times.
  if (!playing_ || !(seconds > 0)) return;
  double before = elapsed_;
  // Capped at the duration, so a step timed later than that is not reached, and a tween running
  // past it stops partway.
  elapsed_ = std::min(elapsed_ + seconds, duration_);
  apply_span(before, elapsed_, false);
  if (elapsed_ >= duration_) playing_ = false;
}

// Applies the steps that fall into (from_time, to_time] (or [from_time, to_time] at the start).
void Transition::apply_span(double from_time, double to_time, bool include_start) {
  for (const TransitionStep& s : steps_) {
    UiNode* target = s.target.empty() ? &owner_ : owner_.find(s.target);
    if (!target) continue;
    bool tween = s.until > s.at;
    if (!tween) {
      // A step at 1 s fires in the span that ends at 1 s and not again in the one that starts
      // there.
      bool due = include_start ? s.at <= to_time : (s.at > from_time && s.at <= to_time);
      if (due) target->set_property(s.property, s.to, s.text);
      continue;
    }
    // A tween is applied whenever the span overlaps its interval, at the span's end time.
    bool overlaps = to_time >= s.at && (include_start ? from_time <= s.until : from_time < s.until);
    if (!overlaps) continue;
    // For a tween from 0 to 100 between 1 s and 2 s, a span ending at 1.5 s writes 50. One long
    // span from 0.5 s to 3 s is clamped to t = 1 and writes 100, so a slow frame still lands on
    // the end value.
    double t = std::clamp((to_time - s.at) / (s.until - s.at), 0.0, 1.0);
    target->set_property(s.property, s.from + (s.to - s.from) * t, s.text);
  }
}

// --- UiNode -------------------------------------------------------------------------------------

UiNode::UiNode(UiKind kind, std::string name) : kind_(kind), name_(std::move(name)) {
  if (kind == UiKind::button) style_.align = TextAlign::center;
  if (kind == UiKind::slider) max_ = 100;
}

UiNode::~UiNode() = default;

UiNode& UiNode::root() {
  UiNode* n = this;
  while (n->parent_) n = n->parent_;
  return *n;
}

const UiNode& UiNode::root() const {
  const UiNode* n = this;
  while (n->parent_) n = n->parent_;
  return *n;
}

void UiNode::set_position(float x, float y) {
  x_ = std::isfinite(x) ? x : 0;
  y_ = std::isfinite(y) ? y : 0;
}

void UiNode::set_size(float width, float height) {
  width_ = non_negative(width);
  height_ = non_negative(height);
}

void UiNode::set_alpha(float alpha) {
  // A value that is not finite reads as fully opaque, so a bad number does not make the node
  // vanish.
  alpha_ = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1;
}

bool UiNode::on_active_pages() const {
  for (const PageBinding& b : bindings_) {
    // The search starts at the parent, so a node's own controllers do not count for its own
    // bindings. A binding whose controller is not found hides the node.
    Controller* c = parent_ ? parent_->find_controller_upward(b.controller) : nullptr;
    if (!c) return false;
    if (std::find(b.pages.begin(), b.pages.end(), c->selected_index()) == b.pages.end())
      return false;
  }
  return true;
}

bool UiNode::shown() const {
  for (const UiNode* n = this; n; n = n->parent_)
    if (!n->visible_ || !n->on_active_pages()) return false;
  return true;
}

bool UiNode::clickable() const {
  if (!shown()) return false;
  for (const UiNode* n = this; n; n = n->parent_)
    if (!n->touchable_ || !n->enabled_) return false;
  return true;
}

void UiNode::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed_.invoke();
}

void UiNode::set_value(double value) {
  // NaN would pass through the clamp and, being unequal even to itself, would count as a change on
  // each call.
  if (std::isnan(value)) return;
  double v = std::clamp(value, min_, max_);
  if (v == value_) return;
  value_ = v;
  changed_.invoke();
}

void UiNode::set_range(double min_value, double max_value) {
  if (std::isnan(min_value) || std::isnan(max_value)) return;
  if (min_value > max_value) std::swap(min_value, max_value);
  min_ = min_value;
  max_ = max_value;
  // Pulls the current value into the new range and runs the change listeners if that moves it: 80
  // becomes 50 when the range is set to 0..50.
  set_value(value_);
}

UiNode* UiNode::icon_loader() const {
  for (const auto& c : children_)
    if (c->kind_ == UiKind::loader && c->name_ == "icon") return c.get();
  return nullptr;
}

void UiNode::set_icon(std::string address) {
  // The loader is served first, since the move below empties the address.
  if (UiNode* loader = icon_loader()) loader->set_url(address);
  icon_ = std::move(address);
}

bool UiNode::click() {
  if (!clickable()) return false;
  // Clickability was tested once above, so an action that hides or disables this node does not
  // hold back the actions after it.
  for (const ClickAction& a : click_actions_) {
    if (!a.controller.empty()) {
      if (Controller* c = find_controller_upward(a.controller)) {
        // With 3 pages, page 2 goes on to (2 + 1) % 3 = 0. A fixed page outside the range is
        // refused by the controller, which keeps its selection.
        int page = a.next_page && c->page_count() > 0 ? (c->selected_index() + 1) % c->page_count()
                                                      : a.page;
        c->set_selected_index(page);
      }
    }
    if (!a.play.empty())
      if (Transition* t = find_transition_upward(a.play)) t->play();
    if (!a.open_scene.empty())
      if (auto& opener = root().scene_opener_) opener(a.open_scene);
  }
  // The click sound starts with the click, before any handler can change the tree.
  if (!sound_.empty())
    if (const auto& player = root().click_sound_player_) player(sound_, sound_volume_);
  // Handlers may change or even tear down this tree; the event keeps its own snapshot, and
  // nothing of this node is touched after it.
  clicked_.invoke();
  return true;
}

namespace {

// The length in bytes of the first `characters` UTF-8 characters of text (all of it when fewer).
std::size_t bytes_of_characters(const std::string& text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // Stops at the lead byte of the first character too many, so no character is split: for "aéb",
    // four bytes, a limit of 2 returns 3 and keeps "aé".
    if (seen++ == characters) return i;
  }
  return text.size();
}

}  // namespace

bool UiNode::type_text(std::string text) {
  // Only an input takes typing; a label or a button does not change under the user's fingers.
  if (kind_ != UiKind::text_input || !clickable()) return false;
  if (max_length_ > 0) text.resize(bytes_of_characters(text, max_length_));
  set_text(std::move(text));
  return true;
}

bool UiNode::slide(double value) {
  if (kind_ != UiKind::slider || !clickable()) return false;
  set_value(value);
  return true;
}

bool UiNode::reacts_to_clicks() const {
  return kind_ == UiKind::button || !click_actions_.empty() || clicked_.listener_count() > 0;
}

UiNode& UiNode::add_child(std::unique_ptr<UiNode> child) {
  child->parent_ = this;
  // An icon loader added after the icon was set shows it from the start.
  if (child->kind_ == UiKind::loader && child->name_ == "icon" && child->url_.empty() &&
      !icon_loader())
    child->url_ = icon_;
  // Stored only after the icon check above, which would otherwise find this very child as the
  // existing icon loader.
  children_.push_back(std::move(child));
  if (kind_ == UiKind::list) layout_items();
  return *children_.back();
}

// Ownership passes to the caller, so dropping the result destroys the whole subtree.
std::unique_ptr<UiNode> UiNode::remove_child(UiNode& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const std::unique_ptr<UiNode>& c) { return c.get() == &child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<UiNode> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  if (kind_ == UiKind::list) layout_items();
  return out;
}

// Own children are all tried before any group's members, so a direct child wins over a member of
// the same name in an earlier group. Nested groups are reached because each group searches in the
// same way.
UiNode* UiNode::child(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  // Groups are transparent: their members belong to this node's scope.
  for (auto& c : children_)
    if (c->kind_ == UiKind::group)
      if (UiNode* n = c->child(name)) return n;
  return nullptr;
}

UiNode* UiNode::find(std::string_view dot_path) const {
  const UiNode* n = this;
  size_t start = 0;
  // A step that finds nothing ends the walk with nullptr. An empty path asks for a child with an
  // empty name, not for this node, which is why apply_span() handles an empty target itself.
  while (n) {
    size_t dot = dot_path.find('.', start);
    std::string_view step =
        dot_path.substr(start, dot == std::string_view::npos ? dot : dot - start);
    n = n->child(step);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return const_cast<UiNode*>(n);
}

// A child's whole subtree is searched before its next sibling, so a deep match under the first
// child comes before a direct second child.
UiNode* UiNode::find_descendant(std::string_view name) const {
  for (auto& c : children_) {
    if (c->name_ == name) return c.get();
    if (UiNode* n = c->find_descendant(name)) return n;
  }
  return nullptr;
}

UiNode& UiNode::add_item(std::unique_ptr<UiNode> item) { return add_child(std::move(item)); }

// Sets the position along the layout direction and keeps the other coordinate. In a column with
// gap 10, heights 40 and 60 put the items at 0 and 50, and a third at 120. Hidden items keep their
// space, and resizing an item does not call this.
void UiNode::layout_items() {
  float pos = 0;
  for (auto& c : children_) {
    if (style_.layout == ListLayout::column) {
      c->set_position(c->x_, pos);
      pos += c->height_ + style_.gap;
    } else {
      c->set_position(pos, c->y_);
      pos += c->width_ + style_.gap;
    }
  }
}

Controller& UiNode::add_controller(std::string name, int page_count, int selected_index) {
  // Held through a pointer, so the returned reference stays valid when the vector grows.
  controllers_.push_back(std::make_unique<Controller>(std::move(name), page_count, selected_index));
  return *controllers_.back();
}

Controller* UiNode::controller(std::string_view name) const {
  for (auto& c : controllers_)
    if (c->name() == name) return c.get();
  return nullptr;
}

Controller* UiNode::find_controller_upward(std::string_view name) const {
  for (const UiNode* n = this; n; n = n->parent_)
    if (Controller* c = n->controller(name)) return c;
  return nullptr;
}

Transition& UiNode::add_transition(std::string name, double duration_seconds) {
  // The transition keeps a reference to this node, from which its target paths start.
  transitions_.push_back(std::make_unique<Transition>(*this, std::move(name), duration_seconds));
  return *transitions_.back();
}

Transition* UiNode::transition(std::string_view name) const {
  for (auto& t : transitions_)
    if (t->name() == name) return t.get();
  return nullptr;
}

Transition* UiNode::find_transition_upward(std::string_view name) const {
  for (const UiNode* n = this; n; n = n->parent_)
    if (Transition* t = n->transition(name)) return t;
  return nullptr;
}

void UiNode::advance(double seconds) {
  // A node's own transitions run before those of its children, so when both write the same
  // property of a child, the child's own has the last word.
  for (auto& t : transitions_) t->advance(seconds);
  for (auto& c : children_) c->advance(seconds);
}

// Numbers go through the setters, which replace values that are not finite; for the flags,
// anything but 0 means true. "text" uses only the string and, through set_text(), runs the change
// listeners when the text differs.
bool UiNode::set_property(std::string_view property, double value, const std::string& text) {
  float v = static_cast<float>(value);
  if (property == "visible") {
    visible_ = value != 0;
  } else if (property == "touchable") {
    touchable_ = value != 0;
  } else if (property == "enabled") {
    enabled_ = value != 0;
  } else if (property == "alpha") {
    set_alpha(v);
  } else if (property == "x") {
    set_x(v);
  } else if (property == "y") {
    set_y(v);
  } else if (property == "width") {
    set_width(v);
  } else if (property == "height") {
    set_height(v);
  } else if (property == "rotation") {
    set_rotation(v);
  } else if (property == "text") {
    set_text(text);
  } else {
    return false;
  }
  return true;
}

const UiPackage* UiNode::package() const { return root().package_.get(); }

}  // namespace snowy
