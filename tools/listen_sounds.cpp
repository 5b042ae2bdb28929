// Listens to the game's sounds as the player gets them: plays each named sound and the slap-hit
// variants through the sound manager of content/SoundManager.json into OpenAL Soft's loopback device,
// half a second apart, and prints what is in each sound: level, envelope, onsets, pitch and
// brightness. Use it after changing tools/synth_clips.cpp or the template, to check by numbers
// that a click is short and bright, a tada is a major chord, a defeat falls and a hit cracks.
//
//   build/release/listen_sounds [TAKES_DIR]   (the take is kept there when given)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "platform/app/engine_setup.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/template.h"
#include "platform/core/world.h"

namespace {

constexpr double kPi = 3.14159265358979;

double dB(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-9)); }

std::string noteName(int midi) {
  static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(names[midi % 12]) + std::to_string(midi / 12 - 1);
}

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Magnitude of one frequency over a Hann-windowed stretch (Goertzel).
double magnitudeAt(const std::vector<double>& s, size_t first, size_t count, double hz, int rate) {
  const double w = 2.0 * kPi * hz / rate, c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(count - 1));
    const double s0 = s[first + i] * hann + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(count);
}

// The share of a stretch's energy above 1 kHz (a second-order high-pass): a rough brightness,
// near 0 for a thump or a low buzz, near 1 for a click or a hiss.
double shareAbove1k(const std::vector<double>& s, size_t first, size_t count, int rate) {
  const double w = 2.0 * kPi * 1000.0 / rate, alpha = std::sin(w) / (2.0 * 0.7071), c = std::cos(w), a0 = 1 + alpha;
  const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = (1 + c) / 2 / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, high = 0, all = 0;
  for (size_t i = first; i < first + count; ++i) {
    const double y = b0 * s[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = s[i], y2 = y1, y1 = y;
    high += y * y;
    all += s[i] * s[i];
  }
  return all > 0 ? std::min(1.0, high / all) : 0.0;
}

void report(const std::string& label, const std::vector<double>& s, int rate) {
  const size_t hop = size_t(rate / 100);  // 10 ms
  std::vector<double> rms;
  for (size_t i = 0; i + hop <= s.size(); i += hop) {
    double sum = 0;
    for (size_t k = i; k < i + hop; ++k) sum += s[k] * s[k];
    rms.push_back(std::sqrt(sum / double(hop)));
  }
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  const double loudest = rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end());
  if (loudest < 1e-6) {
    std::printf("%-24s silent\n\n", label.c_str());
    return;
  }
  // The take starts when the sound does: trim the writer's lead-in.
  size_t start = 0;
  while (start < rms.size() && rms[start] < loudest * 0.01) ++start;
  size_t end = rms.size();
  while (end > start && rms[end - 1] < loudest * 0.01) --end;  // -40 dB below the loudest
  size_t loudestAt = start;
  while (rms[loudestAt] < loudest * 0.5) ++loudestAt;  // within 6 dB of the loudest

  std::vector<double> onsets;
  for (size_t i = start; i < end; ++i) {
    const double before = std::max(i >= 2 ? rms[i - 2] : 0.0, i >= 1 ? rms[i - 1] : 0.0);
    const bool rises = rms[i] > loudest * 0.1 && rms[i] > 2.5 * before;
    if (rises && (onsets.empty() || double(i - start) / 100.0 - onsets.back() > 0.04)) onsets.push_back(double(i - start) / 100.0);
  }

  std::printf("%-24s %.2f s above -40 dB, peak %.1f dBFS, loudest 10 ms %.1f dBFS, within 6 dB of it after %d ms\n",
              label.c_str(), double(end - start) / 100.0, dB(peak), dB(loudest), int(loudestAt - start) * 10);
  std::printf("  onsets at");
  for (double t : onsets) std::printf(" %.2f", t);
  std::printf(" s\n  envelope ");
  static const char* bars[] = {" ", "_", ".", "-", "=", "+", "*", "#"};
  const size_t columns = 60, span = std::max<size_t>(1, (end - start + columns - 1) / columns);
  for (size_t i = start; i < end; i += span) {
    double top = 0;
    for (size_t k = i; k < std::min(end, i + span); ++k) top = std::max(top, rms[k]);
    const double level = std::clamp((dB(top) - dB(loudest) + 42.0) / 6.0, 0.0, 7.0);  // 6 dB a step
    std::printf("%s", bars[int(level)]);
  }
  std::printf("|  (%d ms a column, 6 dB a step)\n", int(span) * 10);

  // Pitch: the strongest semitones of each 93 ms window, merged while they stay the same.
  const size_t window = 4096;
  std::string lastNotes;
  double lastStart = 0;
  std::printf("  notes   ");
  auto flush = [&](double until) {
    if (!lastNotes.empty()) std::printf(" %.2f-%.2f[%s]", lastStart, until, lastNotes.c_str());
  };
  for (size_t i = start * hop; i + window <= end * hop; i += window / 2) {
    std::vector<std::pair<double, int>> strengths;
    for (int midi = 28; midi <= 108; ++midi) strengths.push_back({magnitudeAt(s, i, window, noteHz(midi), rate), midi});
    const double strongest = std::max_element(strengths.begin(), strengths.end())->first;
    std::vector<std::pair<double, int>> peaks;
    for (size_t k = 1; k + 1 < strengths.size(); ++k) {
      const double m = strengths[k].first;
      if (m > strongest * 0.3 && m >= strengths[k - 1].first && m >= strengths[k + 1].first) peaks.push_back(strengths[k]);
    }
    std::sort(peaks.rbegin(), peaks.rend());
    if (peaks.size() > 4) peaks.resize(4);
    std::sort(peaks.begin(), peaks.end(), [](auto& a, auto& b) { return a.second < b.second; });
    std::string notes;
    for (auto& [m, midi] : peaks) {
      if (!notes.empty()) notes += ' ';
      notes += noteName(midi);
    }
    const double t = double(i - start * hop) / rate;
    if (notes != lastNotes) {
      flush(t);
      lastNotes = notes;
      lastStart = t;
    }
  }
  flush(double(end - start) / 100.0);
  std::printf("\n  energy above 1 kHz in the first 30 ms, the middle, the last 30 ms:");
  const size_t length = (end - start) * hop, piece = std::min<size_t>(size_t(rate * 0.03), length);
  for (size_t at : {size_t(0), (length - piece) / 2, length - piece}) {
    std::printf(" %.0f%%", 100.0 * shareAbove1k(s, start * hop + at, piece, rate));
  }
  std::printf("\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  const auto engine = bs::buildEngine();
  using namespace bs;
  const std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1])
                                             : std::filesystem::temp_directory_path() / "battlesim-takes";
  std::filesystem::create_directories(dir);
  const auto manager = Resources::load<Template>("SoundManager");
  if (!manager) return 1;

  struct Take {
    std::string label;
    std::function<void(SoundManager&)> play;
    float seconds;
  };
  std::vector<Take> takes;
  const char* named[] = {"soundHitBlue",       "soundClick",    "soundDoubeClick", "soundVictory", "soundLose",
                         "soundTada",          "soundNotEnoughCoin", "soundMenuBeep", "soundSquish", "soundHello"};
  for (const char* op : named) {
    takes.push_back({op, [op](SoundManager& m) { callOperation(m, op); }, 0});
  }
  for (int k = 0; k < 4; ++k) {
    takes.push_back({"slap hit " + std::to_string(k + 1), [k](SoundManager& m) { m.sound_and_kill(m.clipSlapHits[size_t(k)]); }, 1.0f});
  }

  // One take for everything, mixed frame by frame through the loopback device, the sounds apart
  // by half a second of silence, cut apart again by that silence.
  if (!Audio::open({Audio::Backend::loopback})) return 1;
  Object* o = manager->instantiate(Vec3(0), Quat(1, 0, 0, 0));
  Engine::running().advanceFrames(1);
  auto* sm = o->getComponent<SoundManager>();
  WavData wav;
  auto playFor = [&wav](double seconds) {
    for (double played = 0; played < seconds; played += Engine::kGameFrame) {
      Engine::running().advanceFrames(1, Engine::kGameFrame);
      const WavData frame = Audio::renderLoopback(int(std::lround(Engine::kGameFrame * wav.sampleRate)));
      wav.channels = frame.channels;
      wav.bytes.insert(wav.bytes.end(), frame.bytes.begin(), frame.bytes.end());
    }
  };
  playFor(0.3);
  for (Take& take : takes) {
    take.play(*sm);
    float seconds = take.seconds;
    for (const ClipRef& c : sm->AuSource->oneShotClips()) seconds = std::max(seconds, c->length());
    playFor(seconds + 0.6);
  }
  destroy(o);
  Engine::running().advanceFrames(1);
  Audio::close();
  if (argc > 1) {
    std::vector<float> left;
    for (int64_t i = 0; i < wav.frames(); ++i) left.push_back(wav.sample(i, 0));
    writeWav16File((dir / "named_sounds.wav").string(), left, wav.sampleRate);
  }

  const int64_t gap = wav.sampleRate * 3 / 10;
  size_t next = 0;
  int64_t i = 0;
  while (i < wav.frames() && next < takes.size()) {
    while (i < wav.frames() && std::fabs(wav.sample(i, 0)) < 1e-4f) ++i;
    if (i >= wav.frames()) break;
    const int64_t first = i;
    int64_t quiet = 0;
    for (; i < wav.frames() && quiet < gap; ++i) quiet = std::fabs(wav.sample(i, 0)) < 1e-4f ? quiet + 1 : 0;
    std::vector<double> piece;
    for (int64_t k = first; k < i; ++k) piece.push_back(wav.sample(k, 0));
    report(takes[next++].label, piece, wav.sampleRate);
  }
  if (next < takes.size()) std::printf("only %zu of %zu sounds were heard\n", next, takes.size());
  return next == takes.size() ? 0 : 1;
}
