// Synthesises the game's sound clips into content/audio/ (or the folder given as the first
// argument) as 16-bit mono 44.1 kHz WAV files. Every clip comes from a fixed seed, so running the
// tool again gives the same bytes.
//
//   build/release/synth_clips [OUTPUT_DIR]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/wav.h"

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 6.28318530718f;

using Samples = std::vector<float>;

// ---- building blocks ---------------------------------------------------------------------------

// xorshift64*: small, fast and the same everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  float uniform() {  // [0, 1)
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return float((state_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1 << 24);
  }
  float noise() { return uniform() * 2.0f - 1.0f; }
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  uint64_t state_;
};

size_t frames(float seconds) { return size_t(std::max(0.0f, seconds) * kRate); }
float timeOf(size_t i) { return float(i) / kRate; }
float midiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// Exponential decay reaching -60 dB after `t60` seconds.
float decay(float t, float t60) { return std::exp(-6.9078f * t / t60); }
// Attack ramp then exponential decay.
float strike(float t, float attack, float t60) { return t < attack ? t / attack : decay(t - attack, t60); }
// Attack, hold at 1, release (linear), for notes and horns.
float ahr(float t, float attack, float hold, float release) {
  if (t < attack) return t / attack;
  if (t < attack + hold) return 1.0f;
  return std::max(0.0f, 1.0f - (t - attack - hold) / release);
}

// Band-limited sawtooth (polyBLEP) as a running oscillator, for brass, bass and buzz.
class Saw {
 public:
  float next(float hz) {
    const float dt = hz / kRate;
    phase_ += dt;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    float value = 2.0f * phase_ - 1.0f;
    if (phase_ < dt) {
      const float x = phase_ / dt;
      value -= x + x - x * x - 1.0f;
    } else if (phase_ > 1.0f - dt) {
      const float x = (phase_ - 1.0f) / dt;
      value -= x * x + x + x + 1.0f;
    }
    return value;
  }

 private:
  float phase_ = 0;
};

class Sine {
 public:
  explicit Sine(float phase = 0) : phase_(phase) {}
  float next(float hz) {
    const float value = std::sin(kTwoPi * phase_);
    phase_ += hz / kRate;
    phase_ -= std::floor(phase_);
    return value;
  }

 private:
  float phase_;
};

// RBJ biquad; `set*` may be called every sample for sweeps.
class Biquad {
 public:
  void lowpass(float hz, float q) { design(hz, q, 0); }
  void highpass(float hz, float q) { design(hz, q, 1); }
  void bandpass(float hz, float q) { design(hz, q, 2); }
  float process(float x) {
    const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  void design(float hz, float q, int kind) {
    const float w = kTwoPi * std::clamp(hz, 10.0f, kRate * 0.45f) / kRate;
    const float alpha = std::sin(w) / (2.0f * q), c = std::cos(w), a0 = 1.0f + alpha;
    if (kind == 0) b0_ = (1 - c) / 2, b1_ = 1 - c, b2_ = (1 - c) / 2;
    if (kind == 1) b0_ = (1 + c) / 2, b1_ = -(1 + c), b2_ = (1 + c) / 2;
    if (kind == 2) b0_ = alpha, b1_ = 0, b2_ = -alpha;
    b0_ /= a0, b1_ /= a0, b2_ /= a0;
    a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
  }
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Adds `source` into `mix` from `at` seconds on; with `wrap`, past the end goes round to the start
// (loops whose notes ring over the loop point).
void mixIn(Samples& mix, const Samples& source, float at, float gain = 1.0f, bool wrap = false) {
  const size_t start = frames(at);
  for (size_t i = 0; i < source.size(); ++i) {
    size_t j = start + i;
    if (j >= mix.size()) {
      if (!wrap) break;
      j %= mix.size();
    }
    mix[j] += gain * source[i];
  }
}

// Short fades at both ends so that no clip starts or stops with a click.
void fadeEdges(Samples& s, float inSeconds = 0.002f, float outSeconds = 0.01f) {
  const size_t in = std::min(s.size(), frames(inSeconds)), out = std::min(s.size(), frames(outSeconds));
  for (size_t i = 0; i < in; ++i) s[i] *= float(i) / float(in);
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= float(i) / float(out);
}

// Removes the DC offset that plucks and noise leave (a high-pass near 3 Hz). A loop is run
// through twice so that the filter has settled where the second pass starts.
void blockDc(Samples& s, bool loop) {
  float lastIn = 0, lastOut = 0;
  const int passes = loop ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    Samples out(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
      lastOut = s[i] - lastIn + 0.9995f * lastOut;
      lastIn = s[i];
      out[i] = lastOut;
    }
    if (pass == passes - 1) s = std::move(out);
  }
}

void normalize(Samples& s, float peak) {
  float top = 0;
  for (float v : s) top = std::max(top, std::fabs(v));
  if (top > 0) {
    for (float& v : s) v *= peak / top;
  }
}

// A small Schroeder reverb (four combs, two all-passes). With `loop`, the clip is run through twice
// and the second pass kept, so the tail of the end rings into the start of the loop.
Samples reverb(const Samples& dry, float wet, float size = 1.0f, bool loop = false) {
  const int combDelays[] = {1557, 1617, 1491, 1422}, allpassDelays[] = {225, 556};
  std::vector<Samples> combs, allpasses;
  for (int d : combDelays) combs.emplace_back(size_t(d * size), 0.0f);
  for (int d : allpassDelays) allpasses.emplace_back(size_t(d), 0.0f);
  std::vector<size_t> ci(4, 0), ai(2, 0);
  std::vector<float> damp(4, 0.0f);
  const int passes = loop ? 2 : 1;
  Samples out(dry.size());
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < dry.size(); ++i) {
      float sum = 0;
      for (size_t c = 0; c < 4; ++c) {
        float& cell = combs[c][ci[c]];
        damp[c] = cell * 0.7f + damp[c] * 0.3f;
        sum += cell;
        cell = dry[i] * 0.25f + damp[c] * 0.82f;
        ci[c] = (ci[c] + 1) % combs[c].size();
      }
      for (size_t a = 0; a < 2; ++a) {
        float& cell = allpasses[a][ai[a]];
        const float delayed = cell;
        cell = sum + delayed * 0.5f;
        sum = delayed - sum * 0.5f;
        ai[a] = (ai[a] + 1) % allpasses[a].size();
      }
      out[i] = dry[i] + wet * sum;
    }
  }
  return out;
}

// Plucked string (Karplus-Strong) at `hz` for `seconds`, brightness 0 (dull) to 1.
Samples pluck(Rng& rng, float hz, float seconds, float brightness) {
  Samples line(size_t(kRate / hz));
  for (float& v : line) v = rng.noise();
  Samples out(frames(seconds));
  float last = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t k = i % line.size();
    const float v = line[k];
    line[k] = 0.996f * (brightness * v + (1 - brightness) * (v + last) * 0.5f);
    last = v;
    out[i] = v;
  }
  return out;
}

// Filtered noise burst: a band of noise around `hz` with a strike envelope.
Samples noiseBurst(Rng& rng, float seconds, float hz, float q, float attack, float t60) {
  Samples out(frames(seconds));
  Biquad band;
  band.bandpass(hz, q);
  for (size_t i = 0; i < out.size(); ++i) out[i] = band.process(rng.noise()) * strike(timeOf(i), attack, t60);
  return out;
}

// A sine that glides from `fromHz` to `toHz` (exponentially over `glide` seconds) with a decay.
Samples thump(float seconds, float fromHz, float toHz, float glide, float t60) {
  Samples out(frames(seconds));
  Sine osc;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = timeOf(i);
    const float hz = toHz + (fromHz - toHz) * std::exp(-t / glide);
    out[i] = osc.next(hz) * strike(t, 0.001f, t60);
  }
  return out;
}

using Curve = std::function<float(float x)>;  // x runs from 0 to 1 over the clip

float arch(float x) { return std::sin(3.14159f * x); }

// Noise through a band-pass whose centre follows `centre(x)`, shaped by `envelope(x)`: whooshes
// and sweeps.
Samples sweptNoise(Rng& rng, float seconds, float q, const Curve& centre, const Curve& envelope) {
  Samples out(frames(seconds));
  Biquad band;
  for (size_t i = 0; i < out.size(); ++i) {
    const float x = timeOf(i) / seconds;
    band.bandpass(centre(x), q);
    out[i] = band.process(rng.noise()) * envelope(x);
  }
  return out;
}

// A sine whose pitch follows `hz(x)`, shaped by `envelope(x)`.
Samples sweptTone(float seconds, const Curve& hz, const Curve& envelope) {
  Samples out(frames(seconds));
  Sine osc;
  for (size_t i = 0; i < out.size(); ++i) {
    const float x = timeOf(i) / seconds;
    out[i] = osc.next(hz(x)) * envelope(x);
  }
  return out;
}

// Two-operator FM bell or brass: carrier at hz, modulator at hz * ratio with a decaying index.
Samples fmTone(float hz, float seconds, float ratio, float index, float indexT60, float attack, float t60) {
  Samples out(frames(seconds));
  Sine carrier, modulator;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = timeOf(i);
    const float mod = modulator.next(hz * ratio) * index * decay(t, indexT60);
    out[i] = carrier.next(hz * (1.0f + mod * ratio)) * strike(t, attack, t60);
  }
  return out;
}

// A brass-like voice: detuned saws whose filter opens with the attack, with a slow vibrato.
Samples brass(float hz, float seconds, float attack, float release, float brightness = 1.0f) {
  Samples out(frames(seconds + release));
  Saw a, b;
  Sine vibrato;
  Biquad filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = timeOf(i);
    const float env = ahr(t, attack, seconds - attack, release);
    const float f = hz * (1.0f + 0.004f * vibrato.next(5.5f) * std::min(1.0f, t / 0.3f));
    filter.lowpass(hz * (1.5f + 5.0f * brightness * env), 0.9f);
    out[i] = filter.process(0.5f * (a.next(f) + b.next(f * 1.004f))) * env;
  }
  return out;
}

// A voiced grunt: a glottal buzz through three vowel formants, its pitch gliding from `fromHz` to
// `toHz`, the vowel moving from `vowelA` to `vowelB` (formant triples in Hz).
struct Vowel {
  float f1, f2, f3;
};
Samples voice(Rng& rng, float seconds, float fromHz, float toHz, Vowel vowelA, Vowel vowelB, float breath) {
  Samples out(frames(seconds));
  Saw glottis;
  Sine jitter;
  Biquad f1, f2, f3, tilt;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = timeOf(i), x = t / seconds;
    const float hz = (fromHz + (toHz - fromHz) * x) * (1.0f + 0.02f * jitter.next(7.0f));
    f1.bandpass(vowelA.f1 + (vowelB.f1 - vowelA.f1) * x, 6);
    f2.bandpass(vowelA.f2 + (vowelB.f2 - vowelA.f2) * x, 8);
    f3.bandpass(vowelA.f3 + (vowelB.f3 - vowelA.f3) * x, 10);
    tilt.lowpass(3000, 0.7f);
    const float source = tilt.process(glottis.next(hz)) + breath * rng.noise();
    const float env = ahr(t, 0.03f, seconds * 0.5f, seconds * 0.5f - 0.03f);
    out[i] = (f1.process(source) + 0.7f * f2.process(source) + 0.3f * f3.process(source)) * env;
  }
  return out;
}

// ---- drums for the music -----------------------------------------------------------------------

Samples kick() { return thump(0.35f, 150, 48, 0.03f, 0.35f); }

Samples snare(Rng& rng) {
  Samples s = noiseBurst(rng, 0.25f, 2500, 0.6f, 0.001f, 0.18f);
  mixIn(s, thump(0.12f, 260, 180, 0.02f, 0.1f), 0, 0.6f);
  return s;
}

Samples hat(Rng& rng) {
  Samples s(frames(0.06f));
  Biquad high;
  high.highpass(8000, 0.7f);
  for (size_t i = 0; i < s.size(); ++i) s[i] = high.process(rng.noise()) * decay(timeOf(i), 0.05f);
  return s;
}

// A big low drum with a skin slap on top (war drum).
Samples warDrum(Rng& rng, float hz) {
  Samples s = thump(1.2f, hz * 1.8f, hz, 0.05f, 1.0f);
  mixIn(s, noiseBurst(rng, 0.08f, 900, 0.8f, 0.001f, 0.06f), 0, 0.5f);
  return s;
}

// ---- the interface sounds ----------------------------------------------------------------------

// A UI click: a tick of noise and a short high ping.
Samples click() {
  Rng rng(1);
  Samples s = thump(0.05f, 2600, 2200, 0.01f, 0.03f);
  mixIn(s, noiseBurst(rng, 0.01f, 5000, 1.0f, 0.0005f, 0.006f), 0, 0.8f);
  return s;
}

// A soft round beep for list selections.
Samples menuBeep() {
  Samples s(frames(0.12f));
  Sine a, b;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = timeOf(i);
    s[i] = (a.next(1318.5f) + 0.3f * b.next(2637.0f)) * ahr(t, 0.005f, 0.05f, 0.06f);
  }
  return s;
}

// A placed unit: a bubbly pop that bends down, then a softer echo of it.
Samples placePop() {
  Samples s = thump(0.09f, 1100, 320, 0.025f, 0.08f);
  mixIn(s, thump(0.07f, 900, 300, 0.02f, 0.06f), 0.07f, 0.5f);
  return s;
}

// Removing a unit: a quick rising-then-falling "fwip" of filtered noise over a falling tone.
Samples erase() {
  Rng rng(2);
  Samples s = sweptNoise(rng, 0.22f, 3.0f, [](float x) { return 6000 * (1 - x) + 600; }, arch);
  for (float& v : s) v *= 1.5f;
  mixIn(s, sweptTone(0.22f, [](float x) { return 900 - 600 * x; }, arch), 0, 0.35f);
  return s;
}

// The reward chime: two FM bell strikes a fifth apart, the second ringing longer.
Samples rewardChime() {
  Samples s(frames(1.3f));
  mixIn(s, fmTone(midiHz(88), 0.8f, 3.5f, 1.2f, 0.2f, 0.002f, 0.6f), 0);
  mixIn(s, fmTone(midiHz(95), 1.2f, 3.5f, 1.2f, 0.25f, 0.002f, 1.0f), 0.09f);
  mixIn(s, fmTone(midiHz(100), 1.0f, 3.5f, 0.8f, 0.2f, 0.002f, 0.9f), 0.18f, 0.6f);
  return reverb(s, 0.25f);
}

// "Ta-da": a short pick-up chord, then a long bright major chord with a cymbal swell under it.
Samples tada() {
  Rng rng(3);
  Samples s(frames(1.8f));
  for (float note : {60.0f, 64.0f, 67.0f}) mixIn(s, brass(midiHz(note), 0.12f, 0.01f, 0.05f), 0, 0.3f);
  for (float note : {60.0f, 64.0f, 67.0f, 72.0f}) mixIn(s, brass(midiHz(note), 1.0f, 0.02f, 0.5f), 0.2f, 0.3f);
  mixIn(s, noiseBurst(rng, 1.4f, 9000, 0.5f, 0.05f, 1.2f), 0.2f, 0.25f);
  return reverb(s, 0.3f);
}

// Victory: a rising fanfare, then the tonic chord held with a roll of the drum.
Samples victory() {
  Rng rng(4);
  Samples s(frames(3.0f));
  const float notes[][3] = {{67, 0.00f, 0.14f}, {67, 0.16f, 0.14f}, {67, 0.32f, 0.14f},
                            {72, 0.48f, 0.45f}, {76, 0.95f, 0.20f}, {79, 1.17f, 1.2f}};
  for (auto& n : notes) mixIn(s, brass(midiHz(n[0]), n[2], 0.02f, 0.12f), n[1], 0.45f);
  for (float note : {60.0f, 64.0f, 67.0f}) mixIn(s, brass(midiHz(note), 1.2f, 0.05f, 0.5f, 0.5f), 1.17f, 0.2f);
  for (int k = 0; k < 8; ++k) mixIn(s, snare(rng), 1.17f + k * 0.05f, 0.1f + 0.05f * k);
  mixIn(s, warDrum(rng, 55), 1.57f, 0.6f);
  return reverb(s, 0.3f);
}

// Defeat: a sad trombone falling by semitones, the last note sagging with a wide vibrato.
Samples defeat() {
  Samples s(frames(2.6f));
  const float notes[][3] = {{55, 0.0f, 0.35f}, {54, 0.42f, 0.35f}, {53, 0.84f, 0.35f}};
  for (auto& n : notes) mixIn(s, brass(midiHz(n[0]), n[2], 0.04f, 0.08f, 0.6f), n[1], 0.5f);
  Samples last(frames(1.3f));
  Saw a, b;
  Sine wobble;
  Biquad filter;
  for (size_t i = 0; i < last.size(); ++i) {
    const float t = timeOf(i);
    const float env = ahr(t, 0.04f, 0.8f, 0.45f);
    const float hz = midiHz(52) * (1.0f - 0.03f * t) * (1.0f + 0.02f * wobble.next(6.0f));
    filter.lowpass(400 + 1200 * env, 1.2f);
    last[i] = filter.process(0.5f * (a.next(hz) + b.next(hz * 1.005f))) * env;
  }
  mixIn(s, last, 1.26f, 0.5f);
  return reverb(s, 0.25f);
}

// Not enough coins: two short low buzzes, "uh-uh".
Samples notEnoughCoins() {
  Samples s(frames(0.42f));
  for (float at : {0.0f, 0.2f}) {
    Samples buzz(frames(0.16f));
    Saw a, b;
    Biquad filter;
    filter.lowpass(1400, 0.8f);
    for (size_t i = 0; i < buzz.size(); ++i) {
      buzz[i] = filter.process(a.next(140) + b.next(147)) * ahr(timeOf(i), 0.005f, 0.12f, 0.035f);
    }
    mixIn(s, buzz, at);
  }
  return s;
}

// A panel sliding: a wet squish, a resonant filter sweeping down over noise and a low wobble.
Samples squish() {
  Rng rng(5);
  const Curve envelope = [](float x) { return arch(std::sqrt(x)); };
  Samples s = sweptNoise(rng, 0.32f, 4.0f, [](float x) { return 2200 * std::pow(0.15f, x) + 150; }, envelope);
  for (float& v : s) v *= 2.0f;
  mixIn(s, sweptTone(0.32f, [](float x) { return 90 + 60 * (1 - x); }, envelope), 0, 0.3f);
  return s;
}

// The battle start: a war horn swelling in over two big drum hits.
Samples battleHorn() {
  Rng rng(6);
  Samples s(frames(2.6f));
  mixIn(s, brass(midiHz(45), 1.6f, 0.25f, 0.6f, 0.7f), 0.0f, 0.55f);
  mixIn(s, brass(midiHz(52), 1.3f, 0.3f, 0.6f, 0.6f), 0.25f, 0.3f);
  mixIn(s, warDrum(rng, 50), 0.0f, 0.8f);
  mixIn(s, warDrum(rng, 50), 0.45f, 0.6f);
  mixIn(s, warDrum(rng, 45), 0.9f, 0.9f);
  return reverb(s, 0.35f, 1.3f);
}

// ---- the battle sounds -------------------------------------------------------------------------

// Slap and punch impacts: a body thump under a crack of skin. The crack is what makes a blow
// read as a slap rather than a distant thud, so it carries a good third of the first 30 ms
// (broadband above ~1 kHz, gone within 50 ms). Each variant moves the pitch, the crack's band and
// the balance, so that a crowd of blows does not repeat one sound.
Samples hit(int variant) {
  Rng rng(100 + variant);
  const float v = float(variant);
  const float body = 70 + 18 * v, crackHz = 1800 + 700 * v;
  Samples s = thump(0.25f, body * 2.2f, body, 0.02f, 0.18f + 0.03f * v);
  Samples crack(frames(0.08f));
  Biquad high, band;
  high.highpass(1000 + 250 * v, 0.7f);
  band.bandpass(crackHz, 1.2f);
  for (size_t i = 0; i < crack.size(); ++i) {
    const float n = rng.noise();
    crack[i] = (0.6f * high.process(n) + band.process(n)) * strike(timeOf(i), 0.0003f, 0.03f + 0.008f * v);
  }
  mixIn(s, crack, 0, 3.0f);
  mixIn(s, noiseBurst(rng, 0.15f, 400, 0.7f, 0.002f, 0.1f), 0.004f, 0.6f);
  return s;
}

// Steel on steel: inharmonic partials of a struck blade over a bright scrape.
Samples swordClang(int variant) {
  Rng rng(200 + variant);
  const float base = variant == 0 ? 820.0f : 1030.0f;
  const float ratios[] = {1.0f, 2.76f, 5.40f, 8.93f, 1.51f};
  const float gains[] = {1.0f, 0.7f, 0.45f, 0.3f, 0.5f};
  Samples s(frames(1.0f));
  for (int k = 0; k < 5; ++k) {
    Samples partial(s.size());
    Sine osc(rng.uniform());
    const float t60 = 0.9f / (1.0f + 0.4f * float(k));
    for (size_t i = 0; i < s.size(); ++i) partial[i] = osc.next(base * ratios[k]) * strike(timeOf(i), 0.0005f, t60);
    mixIn(s, partial, 0, gains[k]);
  }
  mixIn(s, noiseBurst(rng, 0.06f, 6000, 0.8f, 0.0005f, 0.05f), 0, 1.5f);
  return reverb(s, 0.2f);
}

// A bow loosed: the string's low twang and the hiss of the arrow leaving.
Samples bowRelease() {
  Rng rng(300);
  Samples s = pluck(rng, 98, 0.45f, 0.3f);
  for (size_t i = 0; i < s.size(); ++i) s[i] *= decay(timeOf(i), 0.4f);
  mixIn(s, sweptNoise(rng, 0.3f, 1.5f, [](float x) { return 2500 - 1500 * x; }, arch), 0.01f, 0.8f);
  return s;
}

// An arrow striking: into a body (dull thud), a wooden shield (hollow knock) or the ground (dirt).
Samples arrowHit(const std::string& what) {
  Rng rng(what.size() + 400);
  if (what == "body") {
    Samples s = thump(0.2f, 180, 90, 0.015f, 0.12f);
    mixIn(s, noiseBurst(rng, 0.05f, 900, 1.0f, 0.0005f, 0.03f), 0, 0.8f);
    return s;
  }
  if (what == "shield") {
    Samples s(frames(0.4f));
    for (float hz : {310.0f, 720.0f, 1260.0f}) mixIn(s, fmTone(hz, 0.4f, 1.41f, 0.6f, 0.03f, 0.0005f, 0.18f), 0, 0.5f);
    mixIn(s, noiseBurst(rng, 0.03f, 3000, 1.0f, 0.0003f, 0.02f), 0, 1.2f);
    return s;
  }
  Samples s = noiseBurst(rng, 0.25f, 500, 0.5f, 0.001f, 0.15f);
  mixIn(s, thump(0.15f, 120, 70, 0.02f, 0.1f), 0, 0.7f);
  return s;
}

// An explosion: a crack, then a low roar of noise that darkens as it fades, over a sub thump.
Samples explosion() {
  Rng rng(500);
  Samples s(frames(2.4f));
  Biquad low, low2;
  float rumble = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = timeOf(i);
    low.lowpass(3500 * std::exp(-t * 2.5f) + 120, 0.7f);
    low2.lowpass(2500 * std::exp(-t * 2.0f) + 100, 0.7f);
    rumble = 0.995f * rumble + 0.05f * rng.noise();
    s[i] = (low2.process(low.process(rng.noise())) * 1.4f + rumble) * strike(t, 0.004f, 2.0f);
  }
  mixIn(s, thump(0.8f, 90, 35, 0.08f, 0.7f), 0, 0.9f);
  mixIn(s, noiseBurst(rng, 0.05f, 4000, 0.6f, 0.0005f, 0.04f), 0, 0.6f);
  return reverb(s, 0.3f, 1.4f);
}

// A dying grunt: a falling "uhh" that turns breathy.
Samples deathGrunt(int variant) {
  Rng rng(600 + variant);
  const Vowel ah{750, 1150, 2600}, uh{500, 1000, 2500}, oh{450, 800, 2600};
  const float pitch = variant == 0 ? 140.0f : 115.0f;
  Samples s = voice(rng, 0.6f + 0.1f * float(variant), pitch * 1.2f, pitch * 0.7f, variant ? oh : ah, uh, 0.08f);
  return s;
}

// A greeting shout, "hey!": a rising-falling pitch from "eh" to "ay".
Samples greeting(int variant) {
  Rng rng(700 + variant);
  const Vowel eh{600, 1800, 2600}, ay{400, 2100, 2800};
  const float pitch = 150.0f + 45.0f * float(variant);
  Samples s(frames(0.42f));
  mixIn(s, noiseBurst(rng, 0.06f, 2500, 0.7f, 0.01f, 0.05f), 0, 0.15f);  // the "h"
  mixIn(s, voice(rng, 0.36f, pitch * 1.25f, pitch * 0.9f, eh, ay, 0.03f), 0.04f);
  return s;
}

// One footstep in dirt: a soft thud and a crunch of grit.
Samples footstep(Rng& rng) {
  Samples s = noiseBurst(rng, 0.12f, 700, 0.6f, 0.004f, 0.07f);
  mixIn(s, thump(0.08f, 110, 70, 0.01f, 0.05f), 0, 0.6f);
  Samples grit(frames(0.06f));
  for (size_t i = 0; i < grit.size(); ++i) grit[i] = (rng.uniform() < 0.05f ? rng.noise() : 0.0f) * decay(timeOf(i), 0.05f);
  mixIn(s, grit, 0.01f, 0.5f);
  return s;
}

Samples footstepClip() {
  Rng rng(800);
  return footstep(rng);
}

// Running feet, made to loop: six steps in 1.2 s, each a little different.
Samples runLoop() {
  Rng rng(801);
  Samples s(frames(1.2f));
  for (int k = 0; k < 6; ++k) mixIn(s, footstep(rng), 0.2f * float(k) + rng.range(0, 0.01f), rng.range(0.7f, 1.0f), true);
  return s;
}

// ---- the music ---------------------------------------------------------------------------------

struct Note {
  float beat, beats, midi;
};

// Renders notes of one instrument into a loop of `mix` at `bpm`.
void playPart(Samples& mix, float bpm, const std::vector<Note>& notes, float gain,
              const std::function<Samples(float hz, float seconds)>& instrument) {
  const float beatSeconds = 60.0f / bpm;
  for (const Note& n : notes) mixIn(mix, instrument(midiHz(n.midi), n.beats * beatSeconds), n.beat * beatSeconds, gain, true);
}

std::vector<Note> arpeggiate(const std::vector<std::vector<float>>& chords, float beatsPerChord, float step) {
  std::vector<Note> out;
  for (size_t c = 0; c < chords.size(); ++c) {
    for (float b = 0; b < beatsPerChord; b += step) {
      const auto& chord = chords[c];
      out.push_back({float(c) * beatsPerChord + b, step, chord[size_t(b / step) % chord.size()]});
    }
  }
  return out;
}

Samples bassVoice(float hz, float seconds) {
  Samples s(frames(seconds + 0.05f));
  Saw saw;
  Biquad filter;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = timeOf(i), env = ahr(t, 0.005f, seconds * 0.8f, seconds * 0.2f + 0.05f);
    filter.lowpass(hz * (2.0f + 6.0f * decay(t, 0.25f)), 1.1f);
    s[i] = filter.process(saw.next(hz)) * env;
  }
  return s;
}

Samples pluckVoice(float hz, float seconds) {
  Rng rng(uint64_t(hz * 100));
  Samples s = pluck(rng, hz, seconds + 0.4f, 0.6f);
  for (size_t i = 0; i < s.size(); ++i) s[i] *= decay(timeOf(i), 0.8f + seconds);
  return s;
}

Samples padVoice(float hz, float seconds) { return brass(hz, seconds, seconds * 0.3f, 0.6f, 0.2f); }
Samples leadVoice(float hz, float seconds) { return brass(hz, seconds, 0.03f, 0.15f, 0.8f); }

// The battle theme ("Sound Themes"): 8 bars at 132 bpm in A minor, war drums, driving bass, a
// brass call over it. Loops seamlessly.
Samples battleTheme() {
  constexpr float bpm = 132, bars = 8;
  Rng rng(900);
  Samples mix(frames(bars * 4 * 60 / bpm));
  const float beat = 60 / bpm;
  for (int b = 0; b < int(bars * 4); ++b) {
    mixIn(mix, warDrum(rng, b % 4 == 0 ? 48.0f : 60.0f), float(b) * beat, b % 2 == 0 ? 0.55f : 0.3f, true);
    if (b % 2 == 1) mixIn(mix, snare(rng), float(b) * beat, 0.3f, true);
    mixIn(mix, hat(rng), (float(b) + 0.5f) * beat, 0.15f, true);
  }
  const std::vector<float> roots = {45, 45, 41, 43, 45, 45, 40, 40};  // A A F G A A E E
  std::vector<Note> bass;
  for (size_t bar = 0; bar < roots.size(); ++bar) {
    for (int e = 0; e < 8; ++e) bass.push_back({float(bar) * 4 + float(e) * 0.5f, 0.45f, roots[bar] + (e == 7 ? 12.0f : 0.0f)});
  }
  playPart(mix, bpm, bass, 0.35f, bassVoice);
  const std::vector<Note> call = {{0, 1.5f, 69},   {1.5f, 0.5f, 72}, {2, 2, 76},    {4, 1, 74},  {5, 1, 72},
                                  {6, 2, 71},      {8, 1.5f, 69},    {9.5f, 0.5f, 72}, {10, 2, 77}, {12, 4, 76},
                                  {16, 1.5f, 69},  {17.5f, 0.5f, 72}, {18, 2, 76},  {20, 1, 79},  {21, 1, 77},
                                  {22, 2, 76},     {24, 2, 74},      {26, 2, 72},   {28, 4, 71}};
  playPart(mix, bpm, call, 0.22f, leadVoice);
  const std::vector<Note> pads = {{0, 8, 57}, {0, 8, 60}, {0, 8, 64}, {8, 4, 53}, {8, 4, 57}, {8, 4, 60},
                                  {12, 4, 55}, {12, 4, 59}, {12, 4, 62}, {16, 8, 57}, {16, 8, 60}, {16, 8, 64},
                                  {24, 8, 52}, {24, 8, 56}, {24, 8, 59}};
  playPart(mix, bpm, pads, 0.08f, padVoice);
  return reverb(mix, 0.25f, 1.2f, true);
}

// The menu theme: 8 bars at 96 bpm in C major, plucked arpeggios over soft pads and a light beat.
Samples menuTheme() {
  constexpr float bpm = 96, bars = 8;
  Rng rng(901);
  Samples mix(frames(bars * 4 * 60 / bpm));
  const float beat = 60 / bpm;
  for (int b = 0; b < int(bars * 4); ++b) {
    if (b % 4 == 0 || b % 4 == 2) mixIn(mix, kick(), float(b) * beat, 0.35f, true);
    if (b % 4 == 1 || b % 4 == 3) mixIn(mix, snare(rng), float(b) * beat, 0.12f, true);
    for (float off : {0.0f, 0.5f}) mixIn(mix, hat(rng), (float(b) + off) * beat, 0.08f, true);
  }
  const std::vector<std::vector<float>> chords = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67},
                                                  {60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
  playPart(mix, bpm, arpeggiate(chords, 4, 0.5f), 0.2f, pluckVoice);
  std::vector<Note> pads, bass;
  for (size_t c = 0; c < chords.size(); ++c) {
    for (size_t k = 0; k < 3; ++k) pads.push_back({float(c) * 4, 4, chords[c][k] - 12});
    bass.push_back({float(c) * 4, 1.5f, chords[c][0] - 24});
    bass.push_back({float(c) * 4 + 2.5f, 1.5f, chords[c][0] - 24});
  }
  playPart(mix, bpm, pads, 0.07f, padVoice);
  playPart(mix, bpm, bass, 0.3f, bassVoice);
  const std::vector<Note> tune = {{16, 1, 76}, {17, 1, 79}, {18, 2, 84}, {20, 1, 81}, {21, 1, 79}, {22, 2, 76},
                                  {24, 1, 77}, {25, 1, 76}, {26, 1, 74}, {27, 1, 72}, {28, 4, 74}};
  playPart(mix, bpm, tune, 0.12f, pluckVoice);
  return reverb(mix, 0.3f, 1.3f, true);
}

// ---- the list ----------------------------------------------------------------------------------

struct ClipSpec {
  std::string name;
  std::function<Samples()> make;
  float peak;   // of full scale
  bool loops;   // no edge fades: the end runs into the start
};

std::vector<ClipSpec> clips() {
  std::vector<ClipSpec> list = {
      {"click", click, 0.7f, false},
      {"menu_beep", menuBeep, 0.5f, false},
      {"place_pop", placePop, 0.7f, false},
      {"erase", erase, 0.6f, false},
      {"reward_chime", rewardChime, 0.7f, false},
      {"tada", tada, 0.8f, false},
      {"victory", victory, 0.8f, false},
      {"defeat", defeat, 0.8f, false},
      {"not_enough_coins", notEnoughCoins, 0.6f, false},
      {"squish", squish, 0.6f, false},
      {"battle_start", battleHorn, 0.85f, false},
      {"sword_clang_1", [] { return swordClang(0); }, 0.7f, false},
      {"sword_clang_2", [] { return swordClang(1); }, 0.7f, false},
      {"bow_release", bowRelease, 0.7f, false},
      {"arrow_hit_body", [] { return arrowHit("body"); }, 0.8f, false},
      {"arrow_hit_shield", [] { return arrowHit("shield"); }, 0.7f, false},
      {"arrow_hit_ground", [] { return arrowHit("ground"); }, 0.7f, false},
      {"explosion", explosion, 0.9f, false},
      {"death_1", [] { return deathGrunt(0); }, 0.8f, false},
      {"death_2", [] { return deathGrunt(1); }, 0.8f, false},
      {"greeting_1", [] { return greeting(0); }, 0.7f, false},
      {"greeting_2", [] { return greeting(1); }, 0.7f, false},
      {"greeting_3", [] { return greeting(2); }, 0.7f, false},
      {"footstep", footstepClip, 0.6f, false},
      {"run_loop", runLoop, 0.5f, true},
      {"music_battle", battleTheme, 0.7f, true},
      {"music_menu", menuTheme, 0.6f, true},
  };
  for (int k = 1; k <= 4; ++k) list.push_back({"hit_" + std::to_string(k), [k] { return hit(k - 1); }, 0.95f, false});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : BATTLESIM_SOURCE_DIR "/content/audio";
  std::filesystem::create_directories(dir);
  int failures = 0;
  for (const ClipSpec& recipe : clips()) {
    Samples s = recipe.make();
    blockDc(s, recipe.loops);
    if (!recipe.loops) fadeEdges(s);
    normalize(s, recipe.peak);
    const auto path = dir / (recipe.name + ".wav");
    if (!bs::writeWav16File(path.string(), s, kRate)) {
      std::fprintf(stderr, "synth_clips: cannot write %s\n", path.c_str());
      ++failures;
      continue;
    }
    std::printf("%-18s %6.2f s  %s\n", recipe.name.c_str(), double(s.size()) / kRate, path.c_str());
  }
  return failures == 0 ? 0 : 1;
}
