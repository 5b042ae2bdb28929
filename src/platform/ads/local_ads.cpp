/*
 * Plays the ads service inside the game: it keeps at most one show at a time, draws it and the
 * banner on its own canvas, and reports to the registered listeners. show() starts a show if the
 * placement is ready, afterUpdate() advances its clock, and it ends through finish(), reached from
 * the configured outcome or from the Skip and Close buttons. State changes come before the
 * callbacks, so a listener may call back into the service. The canvas is built on first need and
 * redrawn from the state by refreshPanel() and refreshBanner().
 */
#include "platform/ads/local_ads.h"

#include <algorithm>
#include <cmath>

#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace bs {

namespace {

constexpr const char* kScreenName = "Ads Stand-in";
// Above every game canvas: an advertisement covers the whole game.
constexpr int kSortingOrder = 1000;
const Vec2 kReference{1280, 720};
const Vec2 kBannerSize{600, 44};
const Vec2 kFrameSize{860, 440};

// The kind of show follows from the id alone: one containing "Reward", with that capital, counts
// as rewarded, which selects the video's length and texts.
bool isRewarded(const std::string& placement) { return placement.find("Reward") != std::string::npos; }

Object& uiObject(const std::string& name, Object& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position,
                 Vec2 size) {
  Object* o = parent.world().createObject(name, &parent.transform());
  auto& rect = o->addComponent<RectTransform>();
  rect.anchorMin = anchorMin;
  rect.anchorMax = anchorMax;
  rect.pivot = pivot;
  rect.anchoredPosition = position;
  rect.sizeDelta = size;
  return *o;
}

Object& fill(const std::string& name, Object& parent, Color color) {
  // Anchors at opposite corners with a zero size delta make the object exactly cover its parent.
  // refreshPanel() relies on this for the progress bar, which it shortens by moving the right
  // anchor.
  Object& o = uiObject(name, parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  o.addComponent<Image>().color = color;
  return o;
}

Text& label(const std::string& name, Object& parent, const std::string& text, int size, Color color, TextAnchor align,
            Vec2 anchor, Vec2 position, Vec2 box) {
  Object& o = uiObject(name, parent, anchor, anchor, {0.5f, 0.5f}, position, box);
  auto& t = o.addComponent<Text>();
  t.text = text;
  t.fontSize = size;
  t.color = color;
  t.alignment = align;
  // Labels lie on top of buttons, so they must not take the pointer from the control beneath.
  t.raycastTarget = false;
  return t;
}

Object& control(const std::string& name, Object& parent, const std::string& caption, Color color, Vec2 position,
                std::function<void()> onClick) {
  // Anchor and pivot are both the parent's top right corner, so a position of (-24, -24) leaves a
  // margin of 24 from the top and right edges.
  Object& o = uiObject(name, parent, {1, 1}, {1, 1}, {1, 1}, position, {150, 52});
  o.addComponent<Image>().color = color;
  o.addComponent<Outline>().effectColor = Color{1, 1, 1, 0.35f};
  o.addComponent<Button>().onClick.addListener(std::move(onClick));
  label("Label", o, caption, 24, Color{1, 1, 1, 1}, TextAnchor::middleCenter, {0.5f, 0.5f}, {0, 0}, {150, 52});
  return o;
}

Object* child(Object* root, const char* path) {
  if (!root) return nullptr;
  Transform* t = root->transform().find(path);
  return t ? &t->object() : nullptr;
}

template <class T>
T* childComponent(Object* root, const char* path) {
  Object* o = child(root, path);
  return o ? o->getComponent<T>() : nullptr;
}

}  // namespace

// Updates which placements still need an OnAdReady. One that is no longer ready has its mark
// cleared, while a ready one is only added if unknown, so a placement already reported is not
// reported twice.
void LocalAds::setBehaviour(Behaviour behaviour) {
  behaviour_ = std::move(behaviour);
  for (const auto& [placement, ready] : behaviour_.ready) {
    if (!ready) announced_[placement] = false;  // reported again once it is ready again
    else announced_.try_emplace(placement, false);
  }
}

// Returns to the state before initialize(), dropping the listeners without a callback, even for a
// show in progress. Clearing screen_ lets the next screen() call build a new canvas.
void LocalAds::reset() {
  behaviour_ = Behaviour();
  initialized_ = false;
  gameId_.clear();
  listeners_.clear();
  showing_.reset();
  announced_.clear();
  bannerVisible_ = false;
  bannerPosition_ = BannerPosition::bottomCenter;
  if (Object* s = screen_.get()) s->world().destroy(s);
  screen_ = nullptr;
}

void LocalAds::initialize(const std::string& gameId, bool testMode) {
  // The first call wins; later ones are ignored until reset().
  if (initialized_) return;
  initialized_ = true;
  gameId_ = gameId;
  testMode_ = testMode;
}

void LocalAds::addListener(AdsListener& listener) {
  if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) listeners_.push_back(&listener);
}

void LocalAds::removeListener(AdsListener& listener) { std::erase(listeners_, &listener); }

bool LocalAds::isReady(const std::string& placementId) const {
  // Asking about a placement also registers it for OnAdReady, even before initialize().
  // announceReady() only looks at registered placements, so without this one known only by default
  // readiness would never be announced.
  announced_.try_emplace(placementId, false);
  if (!initialized_) return false;
  const auto it = behaviour_.ready.find(placementId);
  // An entry set for this placement outweighs the default.
  return it != behaviour_.ready.end() ? it->second : behaviour_.readyByDefault;
}

// The reference points into the current show and is good only while that show lasts; the static
// empty string gives it something to refer to when there is none.
const std::string& LocalAds::showingPlacement() const {
  static const std::string none;
  return showing_ ? showing_->placement : none;
}

void LocalAds::show(const std::string& placementId) {
  // A copy: a listener may unregister itself from inside a callback.
  const auto listeners = listeners_;
  if (showing_) {
    for (AdsListener* l : listeners) l->OnAdError("another advertisement is still showing");
    return;
  }
  if (!isReady(placementId)) {
    for (AdsListener* l : listeners) l->OnAdError("placement " + placementId + " is not ready");
    return;
  }
  // Set before the callbacks, so a listener that calls show() from OnAdStarted gets the "still
  // showing" error rather than replacing this show.
  showing_ = Show{placementId, isRewarded(placementId), 0};
  refreshPanel();
  for (AdsListener* l : listeners) l->OnAdStarted(placementId);
}

void LocalAds::showBanner(const std::string& placementId) {
  // Unlike show(), a banner that is not ready is dropped without an error to the listeners.
  if (!isReady(placementId)) return;
  bannerVisible_ = true;
  refreshBanner();
}

void LocalAds::hideBanner() {
  bannerVisible_ = false;
  refreshBanner();
}

void LocalAds::skip() {
  if (showing_) finish(AdShowResult::skipped);
}

void LocalAds::close() {
  // The same length that refreshPanel() uses to reveal the Close button, so a close before the
  // countdown ends does nothing.
  const float length = showing_ && showing_->rewarded ? kVideoSeconds : kInterstitialSeconds;
  if (showing_ && showing_->elapsed >= length) finish(AdShowResult::finished);
}

// Needs a show in progress; the callers check that. The placement is copied because the reset
// destroys it, and the reset comes before the callbacks so that a listener can start the next show
// from OnAdFinished.
void LocalAds::finish(AdShowResult result) {
  const std::string placement = showing_->placement;
  showing_.reset();
  refreshPanel();
  const auto listeners = listeners_;
  for (AdsListener* l : listeners) l->OnAdFinished(placement, result);
}

void LocalAds::announceReady() {
  for (auto& [placement, reported] : announced_) {
    if (reported || !isReady(placement)) continue;
    // Marked before the callbacks, so if one of them makes the placement unready through
    // setBehaviour(), the cleared mark is not overwritten.
    reported = true;
    const auto listeners = listeners_;
    for (AdsListener* l : listeners) l->OnAdReady(placement);
  }
}

void LocalAds::afterUpdate() {
  if (initialized_) announceReady();
  if (!showing_) return;
  // Unscaled time keeps the countdown running while the game's own time is paused.
  showing_->elapsed += Time::unscaledDeltaTime();
  switch (behaviour_.outcome) {
    case Outcome::finished:
    case Outcome::skipped:
    case Outcome::failed:
      // The small tolerance lets a sum of frame times that lands just below `after` end the show
      // on this frame instead of the next.
      if (showing_->elapsed >= behaviour_.after - 1e-6f) {
        finish(behaviour_.outcome == Outcome::finished  ? AdShowResult::finished
               : behaviour_.outcome == Outcome::skipped ? AdShowResult::skipped
                                                        : AdShowResult::failed);
        // finish() has already refreshed the panel, and a listener may have started another show,
        // so nothing more is done this frame.
        return;
      }
      break;
    // With these outcomes time alone never ends the show; it stays until Skip or Close is pressed.
    case Outcome::player:
    case Outcome::never:
      break;
  }
  refreshPanel();
}

void LocalAds::onSceneLoaded() {
  // The screen is kept across loads; a world cleared by a test takes it along, and it is rebuilt.
  if (showing_ || bannerVisible_) {
    refreshPanel();
    refreshBanner();
  }
}

Object* LocalAds::screen() {
  // The reference is empty before the first use and after the canvas is destroyed; both cases lead
  // to a fresh build.
  if (Object* s = screen_.get()) return s;
  Object* root = world_.createObject(kScreenName);
  auto& canvas = root->addComponent<Canvas>();
  canvas.referenceResolution = kReference;
  canvas.matchWidthOrHeight = 1;
  canvas.sortingOrder = kSortingOrder;
  build(*root);
  root->world().keepAcrossLoads(root);
  screen_ = root;
  return root;
}

// The names given here form the paths that refreshPanel() and refreshBanner() look up, mostly
// without a null check, so renaming or moving an object means changing those paths too. Banner and
// panel start hidden until a refresh shows them.
void LocalAds::build(Object& root) {
  Object& banner = uiObject("Banner", root, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0}, kBannerSize);
  banner.addComponent<Image>().color = Color{0.13f, 0.16f, 0.24f, 0.97f};
  banner.addComponent<Outline>().effectColor = Color{0.55f, 0.7f, 1, 0.6f};
  Object& tag = uiObject("Tag", banner, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {10, 0}, {44, 26});
  tag.addComponent<Image>().color = Color{1, 0.8f, 0.25f, 1};
  label("Text", tag, "AD", 17, Color{0.1f, 0.1f, 0.1f, 1}, TextAnchor::middleCenter, {0.5f, 0.5f}, {0, 0}, {44, 26});
  label("Text", banner, "Your banner here  -  local stand-in, no network", 20, Color{0.9f, 0.94f, 1, 1},
        TextAnchor::middleCenter, {0.5f, 0.5f}, {24, 0}, {540, 36});
  banner.setActive(false);

  Object& panel = fill("Panel", root, Color{0.02f, 0.02f, 0.04f, 0.94f});
  Object& frame = uiObject("Frame", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -10}, kFrameSize);
  frame.addComponent<Image>().color = Color{0.16f, 0.2f, 0.32f, 1};
  frame.addComponent<Outline>().effectColor = Color{1, 0.8f, 0.25f, 0.8f};
  Object& adTag = uiObject("Tag", frame, {0, 1}, {0, 1}, {0, 1}, {16, -16}, {64, 32});
  adTag.addComponent<Image>().color = Color{1, 0.8f, 0.25f, 1};
  label("Text", adTag, "AD", 22, Color{0.1f, 0.1f, 0.1f, 1}, TextAnchor::middleCenter, {0.5f, 0.5f}, {0, 0}, {64, 32});
  Object& screen = uiObject("Screen", frame, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {780, 150});
  screen.addComponent<Image>().color = Color{0.07f, 0.09f, 0.16f, 1};
  label("Stand-in", frame, "Local stand-in: no network is contacted", 18, Color{0.6f, 0.66f, 0.8f, 1},
        TextAnchor::middleCenter, {0.5f, 1}, {0, -112}, {760, 26});
  label("Title", frame, "", 44, Color{1, 0.85f, 0.3f, 1}, TextAnchor::middleCenter, {0.5f, 1}, {0, -70}, {800, 60});
  label("Body", frame, "", 24, Color{0.85f, 0.9f, 1, 1}, TextAnchor::middleCenter, {0.5f, 0.5f}, {0, 10}, {760, 90});
  label("Countdown", frame, "", 28, Color{1, 1, 1, 1}, TextAnchor::middleCenter, {0.5f, 0}, {0, 96}, {760, 40});
  Object& track = uiObject("Track", frame, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 40}, {760, 16});
  track.addComponent<Image>().color = Color{0, 0, 0, 0.5f};
  fill("Progress", track, Color{1, 0.8f, 0.25f, 1});
  // Skip and Close share one place; refreshPanel() shows exactly one of them at a time.
  control("Skip", panel, "Skip", Color{0.35f, 0.35f, 0.42f, 1}, {-24, -24}, [this] { skip(); });
  control("Close", panel, "Close  X", Color{0.2f, 0.6f, 0.28f, 1}, {-24, -24}, [this] { close(); });
  panel.setActive(false);
}

void LocalAds::refreshPanel() {
  // Without a show there is nothing to hide unless the canvas exists, so it is not built just for
  // that.
  if (!showing_ && !screen_) return;
  Object* root = screen();
  Object* panel = child(root, "Panel");
  panel->setActive(showing_.has_value());
  if (!showing_) return;
  const bool rewarded = showing_->rewarded;
  const float length = rewarded ? kVideoSeconds : kInterstitialSeconds;
  const float left = std::max(0.0f, length - showing_->elapsed);
  const bool over = left <= 0;
  childComponent<Text>(root, "Panel/Frame/Title")->text = rewarded ? "Rewarded video" : "Advertisement";
  childComponent<Text>(root, "Panel/Frame/Body")->text =
      rewarded ? "Watch to the end for your reward.\nSkipping gives nothing." : "The game goes on when this closes.";
  // Rounding up means 2.3 seconds left reads "3 s", and the text never shows 0 while the Close
  // button is still hidden.
  childComponent<Text>(root, "Panel/Frame/Countdown")->text =
      over ? (rewarded ? "Reward earned - close to collect" : "You can close this now")
           : (rewarded ? "Reward in " : "Close in ") + std::to_string(int(std::ceil(left))) + " s";
  if (auto* progress = childComponent<RectTransform>(root, "Panel/Frame/Track/Progress")) {
    // The bar's right edge is the elapsed share of the length: 3 seconds into 12 fills a quarter.
    // It is capped at 1, since the show can stay open past its length.
    progress->anchorMax = Vec2(std::min(1.0f, showing_->elapsed / length), 1);
  }
  child(root, "Panel/Close")->setActive(over);
  child(root, "Panel/Skip")->setActive(!over);
}

void LocalAds::refreshBanner() {
  if (!bannerVisible_ && !screen_) return;
  Object* banner = child(screen(), "Banner");
  if (auto* rect = banner->getComponent<RectTransform>()) {
    const bool top = bannerPosition_ == BannerPosition::topCenter;
    // Moving anchors and pivot together keeps the banner flush with the chosen edge, because its
    // offset is zero.
    rect->anchorMin = rect->anchorMax = rect->pivot = Vec2(0.5f, top ? 1.0f : 0.0f);
  }
  banner->setActive(bannerVisible_);
}

}  // namespace bs
