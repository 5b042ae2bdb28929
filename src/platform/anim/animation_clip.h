#pragma once
// An animation clip: keyed curves over child objects of an animator, and events that call
// operations by name at given times. Clips are content resources (content/animations/*.json):
//
//   {"clip": "Walk", "length": 0.8, "loop": true,
//    "channels": [
//      {"path": "Pelvis/Thigh.L", "property": "localRotation", "keys": [[0, [-27, 0, 0]], [0.4, [17, 0, 0]]]},
//      {"path": "Label", "property": "Text.color", "keys": [[0, [1, 1, 1, 0]], [0.3, "#ffffff"]]}],
//    "events": [{"time": 0.55, "operation": "SlapHit_Go"}, {"time": 0.1, "operation": "Say", "argument": 3}]}
//
// `path` is relative to the animator's object ("" is the object itself). `property` is one of
// localPosition, localScale (3 numbers), localRotation (Euler degrees [x, y, z] in the world's
// yaw-pitch-roll order, or a quaternion [x, y, z, w]), or "Type.field": a reflected field of the
// first component of that type on the object, keyed with 1 to 4 numbers (or a "#rrggbb" colour),
// so that UI panels fade colours and grow sizes without the animation code knowing UI types.
// A localPosition channel with "relative": true adds its values to the object's rest position
// (where it stood when the animator first posed it), so one clip serves bodies of other sizes;
// with "restLength": L the offsets, authored for a rest position L metres from the parent, grow
// and shrink with the actual one (a hip bob written for a 1.8 m body suits a 2.3 m one).
// Keys are [time, value] pairs in ascending time; values between keys are interpolated linearly
// (rotations along the shorter arc), and held before the first and after the last key.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/math.h"
#include "platform/core/resources.h"

namespace bs {

struct TypeInfo;

enum class ClipProperty : uint8_t { localPosition, localRotation, localScale, field };

struct ClipChannel {
  std::string path;
  ClipProperty property = ClipProperty::localPosition;
  const TypeInfo* componentType = nullptr;  // field channels
  std::string fieldName;                    // field channels
  bool relative = false;                    // localPosition: offsets from the rest position
  float restLength = 0;                     // relative offsets scale by |rest| / restLength (0: not)
  int width = 3;                            // numbers per value; rotations are kept as quaternions (4)
  std::vector<float> times;                 // ascending, seconds
  std::vector<float> values;                // `width` numbers per key
};

struct ClipEvent {
  float time = 0;  // seconds from the clip's start, within [0, length]
  std::string operation;
  nlohmann::json argument;  // null when the event has none; else a bool, number or string
};

class AnimationClip : public Resource {
 public:
  // Compiles a clip file's JSON. Throws ContentError naming `file` and the JSON path.
  static std::shared_ptr<AnimationClip> fromJson(const nlohmann::json& json, const std::string& file);

  float length() const { return length_; }  // seconds, > 0
  bool loop() const { return loop_; }
  const std::vector<ClipChannel>& channels() const { return channels_; }
  const std::vector<ClipEvent>& events() const { return events_; }  // in time order

  // The channel's value at `clipTime` seconds (clamped to its keys): `width` numbers into `out`.
  static void sample(const ClipChannel& channel, float clipTime, float out[4]);
  // The same for position/scale and rotation channels; inline, since every animated bone of every
  // unit samples them each frame.
  static Vec3 sampleVec3(const ClipChannel& channel, float clipTime);
  static Quat sampleRotation(const ClipChannel& channel, float clipTime);

  // The key at or before `clipTime` (clamped to the keys) and the fraction of the way to the next.
  struct KeySpan {
    size_t index;
    float fraction;
  };
  static KeySpan locate(const std::vector<float>& times, float clipTime);

 private:
  float length_ = 1;
  bool loop_ = false;
  std::vector<ClipChannel> channels_;
  std::vector<ClipEvent> events_;
};

inline AnimationClip::KeySpan AnimationClip::locate(const std::vector<float>& times, float clipTime) {
  const size_t n = times.size();
  if (clipTime <= times[0]) return {0, 0};
  if (clipTime >= times[n - 1]) return {n - 1, 0};
  // Clips have a few dozen keys at most: a binary search over the sorted times.
  size_t lo = 0, hi = n - 1;  // times[lo] < clipTime < times[hi]
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    (times[mid] <= clipTime ? lo : hi) = mid;
  }
  return {lo, (clipTime - times[lo]) / (times[lo + 1] - times[lo])};
}

inline Vec3 AnimationClip::sampleVec3(const ClipChannel& channel, float clipTime) {
  const KeySpan k = locate(channel.times, clipTime);
  const float* a = &channel.values[k.index * 3];
  if (k.fraction == 0) return {a[0], a[1], a[2]};
  const float* b = a + 3;
  return glm::mix(Vec3(a[0], a[1], a[2]), Vec3(b[0], b[1], b[2]), k.fraction);
}

inline Quat AnimationClip::sampleRotation(const ClipChannel& channel, float clipTime) {
  const KeySpan k = locate(channel.times, clipTime);
  const float* a = &channel.values[k.index * 4];
  if (k.fraction == 0) return {a[3], a[0], a[1], a[2]};
  const float* b = a + 4;
  return glm::slerp(Quat(a[3], a[0], a[1], a[2]), Quat(b[3], b[0], b[1], b[2]), k.fraction);
}

}  // namespace bs
