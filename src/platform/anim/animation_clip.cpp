/*
 * Compiles a clip's JSON into channels, events and a length, and samples a channel at a given
 * time. fromJson hands one CompileContext through all the readers, and a reader that meets bad
 * content ends the whole compile through ctx.fail with the JSON path reached so far. The order of
 * reading matters: a channel's property decides how its keys are read, an event's argument is
 * needed to check its operation, and the length is judged last against the latest key or event.
 * The finished channels keep their values in one flat array, which sample indexes by key number
 * times width.
 */
#include "platform/anim/animation_clip.h"

#include <algorithm>
#include <fstream>

#include "platform/anim/detail/content.h"
#include "platform/core/log.h"
#include "platform/core/reflection.h"

namespace bs {

namespace {

// Runs during static initialisation, so the "clip" kind has its loader without a set-up call. The
// bool exists to give the lambda a place to run.
const bool registeredClipKind = [] {
  Resources::registerJsonKind("clip",
                              [](const std::filesystem::path& file, const std::string&) -> std::shared_ptr<Resource> {
                                return AnimationClip::fromJson(anim::detail::readJsonFile(file), file.string());
                              });
  return true;
}();

// A value of `width` numbers, or a "#rrggbb" colour for a field keyed with 3 or 4 numbers.
void readValue(const Json& j, int width, CompileContext& ctx, float* out, const char* expected, bool colour = false) {
  // A colour fills as many numbers as the channel has: with width 4 the alpha is kept, with width
  // 3 it is dropped. Narrower channels fall through and fail on the string.
  if (colour && j.is_string() && width >= 3) {
    const Color c = Codec<Color>::parse(j, ctx);
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    std::copy(rgba, rgba + width, out);
    return;
  }
  if (width == 1 && j.is_number()) {
    out[0] = j.get<float>();
    return;
  }
  // A channel of width 1 also gets here when its value is an array, so a later key may be written
  // [0.5] as well as 0.5.
  if (!j.is_array() || static_cast<int>(j.size()) != width) ctx.fail(expected);
  for (int i = 0; i < width; i++) {
    if (!j[static_cast<size_t>(i)].is_number()) ctx.fail(expected);
    out[i] = j[static_cast<size_t>(i)].get<float>();
  }
}

// How many numbers a field channel's values have, told by its first key.
int fieldWidth(const Json& value, CompileContext& ctx) {
  // The first key fixes the width for the whole channel. If it is "#ffffff" the width is 4 and a
  // later [1, 1, 1] fails; if it is [1, 1, 1] the width is 3 and a later "#ffffff" fits without
  // its alpha. An array of one number is refused here.
  if (value.is_number()) return 1;
  if (value.is_string()) return 4;  // a colour
  if (value.is_array() && value.size() >= 2 && value.size() <= 4) return static_cast<int>(value.size());
  ctx.fail("a number, an array of 2 to 4 numbers, or a \"#rrggbb\" colour");
}

// Sets what the channel drives. Position and scale keep the default width of 3, rotation takes 4
// for its quaternion, and a field's width stays open until its first key is read.
void readProperty(const Json& j, ClipChannel& channel, CompileContext& ctx) {
  ctx.at("property", [&] {
    if (!j.is_string()) ctx.fail("localPosition, localRotation, localScale or \"Type.field\"");
    const std::string name = j.get<std::string>();
    if (name == "localPosition") {
      channel.property = ClipProperty::localPosition;
    } else if (name == "localRotation") {
      channel.property = ClipProperty::localRotation;
      channel.width = 4;
    } else if (name == "localScale") {
      channel.property = ClipProperty::localScale;
    } else {
      // Split at the first dot: "Text.color" gives the type "Text" and the field "color". Both are
      // looked up now, so a misspelt name fails when the clip loads and not when it is posed.
      const size_t dot = name.find('.');
      if (dot == std::string::npos) ctx.fail("localPosition, localRotation, localScale or \"Type.field\"");
      const TypeInfo* type = Registry::byName(name.substr(0, dot));
      if (!type || !type->isInstance) ctx.fail("a registered component type before the dot in \"" + name + "\"");
      if (!type->findField(name.substr(dot + 1)))
        ctx.fail("a field of " + type->name + " after the dot in \"" + name + "\"");
      channel.property = ClipProperty::field;
      channel.componentType = type;
      channel.fieldName = name.substr(dot + 1);
    }
    return 0;
  });
}

// A rotation key's value, kept as a unit quaternion: Euler degrees [x, y, z] or [x, y, z, w].
void readRotation(const Json& value, CompileContext& ctx, float v[4]) {
  // An array of four is taken as a quaternion; anything else must be three Euler degrees, and the
  // error text names both forms.
  const char* expected = "Euler degrees [x, y, z] or a quaternion [x, y, z, w]";
  Quat q;
  if (value.is_array() && value.size() == 4) {
    readValue(value, 4, ctx, v, expected);
    // The Quat constructor takes w first, while the file and the stored values have it last.
    // Normalising keeps the slerp between keys on unit quaternions.
    q = glm::normalize(Quat(v[3], v[0], v[1], v[2]));
  } else {
    readValue(value, 3, ctx, v, expected);
    q = eulerToQuat(Vec3(v[0], v[1], v[2]));
  }
  v[0] = q.x, v[1] = q.y, v[2] = q.z, v[3] = q.w;
}

// The value of key number `k`; the first key of a field channel sets the channel's width.
void readKeyValue(const Json& value, size_t k, ClipChannel& channel, CompileContext& ctx) {
  // Must come before the value is read, since readValue checks the value against this width.
  if (channel.property == ClipProperty::field && k == 0) channel.width = fieldWidth(value, ctx);
  float v[4] = {0, 0, 0, 1};
  if (channel.property == ClipProperty::localRotation) {
    readRotation(value, ctx, v);
  } else {
    const std::string expected =
        channel.width == 1 ? "a number" : "an array of " + std::to_string(channel.width) + " numbers, like the first key's";
    readValue(value, channel.width, ctx, v, expected.c_str(), channel.property == ClipProperty::field);
  }
  // Values lie end to end: key k owns the numbers from k * width up to (k + 1) * width.
  channel.values.insert(channel.values.end(), v, v + channel.width);
}

void readKeys(const Json& keys, ClipChannel& channel, CompileContext& ctx) {
  ctx.at("keys", [&] {
    // At least one key is required because fromJson takes times.back() and locate reads times[0]
    // without checking for an empty list.
    if (!keys.is_array() || keys.empty()) ctx.fail("a non-empty array of [time, value] keys");
    for (size_t k = 0; k < keys.size(); k++) {
      ctx.at(std::to_string(k), [&] {
        const Json& key = keys[k];
        if (!key.is_array() || key.size() != 2 || !key[0].is_number()) ctx.fail("a [time, value] key");
        const float time = key[0].get<float>();
        // Times must strictly rise: locate divides by the gap between neighbouring keys, so keys
        // at 0, 0.4 and 0.4 would divide by zero. The third of them fails here.
        if (time < 0 || (!channel.times.empty() && time <= channel.times.back())) {
          ctx.at("0", [&]() -> int { ctx.fail("a key time at or after 0, later than the previous key's"); });
        }
        channel.times.push_back(time);
        ctx.at("1", [&] {
          readKeyValue(key[1], k, channel, ctx);
          return 0;
        });
        return 0;
      });
    }
    return 0;
  });
}

// The receivers are only known on the animated object. Here an operation that registered
// component types have must take the event's arguments on at least one of them; a name that no
// type has is only warned about, since the receiving component may live in code built later.
void checkEventOperation(const ClipEvent& event, CompileContext& ctx) {
  const Json args = event.argument.is_null() ? Json::array() : Json::array({event.argument});
  bool named = false;
  for (const TypeInfo* type : Registry::all()) {
    const OperationInfo* op = type->isInstance ? type->findOperation(event.operation) : nullptr;
    if (!op) continue;
    named = true;
    try {
      // Each attempt works on its own copy of the context, so nothing a failed check leaves in it
      // reaches the next type or the final error.
      CompileContext probe = ctx;
      // An operation without parameters is checked with no arguments even when the event has one;
      // fireEvents drops the argument in the same way.
      op->check(op->arity == 0 ? Json::array() : args, probe);
      return;
    } catch (const ContentError&) {
    }
  }
  if (!named) {
    Log::warning(ctx.file + ": at " + ctx.jsonPath + ": no component type has the operation \"" + event.operation + "\"");
    return;
  }
  // Reached when at least one type has the operation but none of them accepts the argument.
  ctx.fail("arguments that the operation \"" + event.operation + "\" takes (" +
           (event.argument.is_null() ? std::string("none given") : event.argument.dump() + " given") + ")");
}

ClipEvent readEvent(const Json& j, CompileContext& ctx) {
  ClipEvent event;
  if (!j.is_object()) ctx.fail("an event {\"time\", \"operation\", \"argument\"}");
  ctx.at("time", [&] {
    if (!j.contains("time") || !j["time"].is_number() || j["time"].get<float>() < 0)
      ctx.fail("a time in seconds, at or after 0");
    event.time = j["time"].get<float>();
    return 0;
  });
  // Read before the operation, because checkEventOperation tests the operation against this
  // argument.
  if (j.contains("argument")) {
    ctx.at("argument", [&] {
      const Json& a = j["argument"];
      if (!a.is_boolean() && !a.is_number() && !a.is_string()) ctx.fail("a bool, a number or a string");
      event.argument = a;
      return 0;
    });
  }
  ctx.at("operation", [&] {
    if (!j.contains("operation") || !j["operation"].is_string()) ctx.fail("the name of an operation");
    event.operation = j["operation"].get<std::string>();
    checkEventOperation(event, ctx);
    return 0;
  });
  return event;
}

// A channel's object path, property, relative offsets and keys.
ClipChannel readChannel(const Json& c, CompileContext& ctx) {
  if (!c.is_object()) ctx.fail("a channel {\"path\", \"property\", \"keys\"}");
  ClipChannel channel;
  ctx.at("path", [&] {
    if (c.contains("path") && !c["path"].is_string()) ctx.fail("a child object path like \"Pelvis/Chest\"");
    channel.path = c.value("path", "");
    return 0;
  });
  // A missing property is passed on as null, so readProperty reports it under the "property" path
  // like a wrong one. It has to be known before "relative" is checked.
  readProperty(c.contains("property") ? c["property"] : Json(), channel, ctx);
  ctx.at("relative", [&] {
    if (!c.contains("relative")) return 0;
    if (!c["relative"].is_boolean() || (c["relative"].get<bool>() && channel.property != ClipProperty::localPosition)) {
      ctx.fail("true or false, and true only on a localPosition channel");
    }
    channel.relative = c["relative"].get<bool>();
    return 0;
  });
  ctx.at("restLength", [&] {
    if (!c.contains("restLength")) return 0;
    // Depends on "relative" having been read above. Left out, the length stays 0 and the offsets
    // are used unscaled.
    if (!channel.relative || !c["restLength"].is_number() || c["restLength"].get<float>() <= 0) {
      ctx.fail("a length above 0 in metres, on a relative channel");
    }
    channel.restLength = c["restLength"].get<float>();
    return 0;
  });
  readKeys(c.contains("keys") ? c["keys"] : Json(), channel, ctx);
  return channel;
}

// The array under `key` (none when the clip leaves it out), each item read by `readItem`.
template <class ReadItem>
auto readList(const Json& json, const char* key, const char* expected, CompileContext& ctx, ReadItem readItem) {
  // The item type is taken from readItem's return type; the call inside decltype is never run.
  std::vector<decltype(readItem(json, ctx))> items;
  if (!json.contains(key)) return items;
  ctx.at(key, [&] {
    const Json& list = json[key];
    if (!list.is_array()) ctx.fail(expected);
    for (size_t i = 0; i < list.size(); i++) {
      items.push_back(ctx.at(std::to_string(i), [&] { return readItem(list[i], ctx); }));
    }
  });
  return items;
}

// The clip's length: as given, reaching its last key or event `latest`, else `latest` itself.
float readLength(const Json& json, float latest, CompileContext& ctx) {
  // With the last key at 0.4 and an event at 0.55, a missing length becomes 0.55, 0.8 is kept and
  // 0.5 fails. A clip whose only key is at 0 must state its length, since playback divides by it.
  return ctx.at("length", [&] {
    if (!json.contains("length")) {
      if (latest <= 0) ctx.fail("a length in seconds, above 0 (the keys and events do not give one)");
      return latest;
    }
    if (!json["length"].is_number() || json["length"].get<float>() <= 0) ctx.fail("a length in seconds, above 0");
    const float length = json["length"].get<float>();
    if (length < latest) ctx.fail("a length that reaches the last key or event (" + std::to_string(latest) + " s)");
    return length;
  });
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::fromJson(const Json& json, const std::string& file) {
  CompileContext ctx;
  ctx.file = file;
  if (!json.is_object()) ctx.fail("a clip object");
  auto clip = std::make_shared<AnimationClip>();
  ctx.at("clip", [&] {
    if (!json.contains("clip") || !json["clip"].is_string()) ctx.fail("the clip's name");
    return 0;
  });
  ctx.at("loop", [&] {
    if (json.contains("loop") && !json["loop"].is_boolean()) ctx.fail("true or false");
    clip->loop_ = json.value("loop", false);
    return 0;
  });
  clip->channels_ = readList(json, "channels", "an array of channels", ctx, readChannel);
  clip->events_ = readList(json, "events", "an array of events", ctx, readEvent);
  float latest = 0;
  // Safe to take back() here, as readKeys refuses a channel without keys.
  for (const ClipChannel& channel : clip->channels_) latest = std::max(latest, channel.times.back());
  for (const ClipEvent& event : clip->events_) latest = std::max(latest, event.time);
  clip->length_ = readLength(json, latest, ctx);
  // The stable sort keeps events with equal times in the order of the file, which is then the
  // order they fire in.
  std::stable_sort(clip->events_.begin(), clip->events_.end(),
                   [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
  return clip;
}

// Writes only the channel's width of numbers and leaves the rest of `out` as it was. Rotations go
// through slerp, since mixing quaternion components one by one would not keep them at unit length.
void AnimationClip::sample(const ClipChannel& channel, float clipTime, float out[4]) {
  if (channel.property == ClipProperty::localRotation) {
    const Quat q = sampleRotation(channel, clipTime);
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    return;
  }
  const size_t w = static_cast<size_t>(channel.width);
  const KeySpan k = locate(channel.times, clipTime);
  const float* a = &channel.values[k.index * w];
  // With keys 0 at 0 s and 10 at 0.4 s, a time of 0.1 s has the fraction 0.25 and gives 2.5. The
  // test for a zero fraction also guards the last key, which has no following values to read.
  for (size_t i = 0; i < w; i++) out[i] = k.fraction == 0 ? a[i] : a[i] + (a[i + w] - a[i]) * k.fraction;
}

}  // namespace bs
