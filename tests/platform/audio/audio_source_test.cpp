/*
 * Puts AudioSource components through play, stop, disabling, deactivation and destruction while
 * the audio runs on the null backend, so the checks read state such as isPlaying and the one-shot
 * count instead of sound. Sources are either described in JSON, written to the scratch content,
 * loaded as a template and instantiated, or added straight to an object with a clip made in
 * memory. The fixture opens the audio after the engine's own setup and closes it after the
 * engine's own teardown.
 */
#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>

#include "audio_test_util.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_subsystem.h"
#include "platform/core/template.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class AudioSources : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(Audio::open({Audio::Backend::null}));
  }
  // The engine goes down first, while the audio is still open. The clip cache is emptied last, so
  // a clip loaded by one test is not handed to the next.
  void TearDown() override {
    EngineTest::TearDown();
    Audio::close();
    AudioClip::clearCache();
  }
  // A two-second tone at content/audio/<name>.wav of the scratch content.
  std::string writeClip(const std::string& name) {
    const auto dir = scratchContent() / "audio";
    std::filesystem::create_directories(dir);
    const auto file = dir / (name + ".wav");
    writeWav16File(file.string(), test::tone(330, 2.0f), 44100);
    // Drops what Resources has cached, so that the next load sees the file just written.
    Resources::clearCache();
    return file.string();
  }
  // Returns null when nothing was instantiated or the object has no AudioSource, which is why
  // callers assert the pointer before using it.
  AudioSource* instantiateSource(const std::string& componentJson) {
    writeContent("Speaker.json", R"({"components": [)" + componentJson + "]}");
    Object* o = instantiate(Resources::load<Template>("Speaker"), {0, 0, 0}, Quat(1, 0, 0, 0));
    return o ? o->getComponent<AudioSource>() : nullptr;
  }
  ClipRef tone = AudioClip::fromSamples("tone", test::tone(440, 2.0f));
};

TEST_F(AudioSources, ContentSetsTheFieldsAndPlayOnAwakeStartsTheClip) {
  const std::string file = writeClip("drums");
  AudioSource* source = instantiateSource(
      R"({"type": "AudioSource", "clip": "audio/drums", "volume": 0.4, "loop": true, "playOnAwake": true})");
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume(), 0.4f);
  EXPECT_TRUE(source->loop());
  ASSERT_TRUE(source->clip());
  EXPECT_EQ(source->clip()->name(), "drums");
  EXPECT_EQ(source->clip(), Resources::load<AudioClip>("audio/drums")) << "one shared clip per resource";
  EXPECT_EQ(source->clip(), AudioClip::load(file)) << "and per file";
}

TEST_F(AudioSources, WithoutPlayOnAwakeTheClipWaitsForPlay) {
  writeClip("drums");
  AudioSource* source = instantiateSource(R"({"type": "AudioSource", "clip": "audio/drums", "playOnAwake": false})");
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->isPlaying());
  ASSERT_TRUE(callOperation(*source, "play"));
  EXPECT_TRUE(source->isPlaying());
  ASSERT_TRUE(callOperation(*source, "stop"));
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSources, AMissingOrBadClipInContentIsAContentErrorNamingIt) {
  // This file exists but holds no WAV data, while the clip named in Missing.json does not exist at
  // all. Both faults must surface when the template loads, before anything is instantiated.
  writeContent("audio/broken.wav", "not a wave file");
  writeContent("Missing.json", R"({"components": [{"type": "AudioSource", "clip": "audio/nothing"}]})");
  writeContent("Broken.json", R"({"components": [{"type": "AudioSource", "clip": "audio/broken"}]})");
  try {
    Resources::load<Template>("Missing");
    ADD_FAILURE() << "a missing clip was accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("audio/nothing"), std::string::npos) << e.what();
  }
  try {
    Resources::load<Template>("Broken");
    ADD_FAILURE() << "a bad clip was accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("broken.wav"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("not a RIFF/WAVE"), std::string::npos) << e.what();
  }
}

TEST_F(AudioSources, ADisabledSourcePlaysNothingAndResumesItsClipWhenEnabled) {
  Object* o = createObject("Sound Themes");
  // playOnAwake is left at its default, and the resumption at the end of the test depends on that
  // default being on.
  auto& source = o->addComponent<AudioSource>();
  source.setClip(tone);
  source.play();
  source.playOneShot(tone);
  source.setEnabled(false);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(Audio::oneShotsPlaying(), 0);
  source.play();
  source.playOneShot(tone);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(Audio::oneShotsPlaying(), 0);
  source.setEnabled(true);  // playOnAwake: the music comes back
  EXPECT_TRUE(source.isPlaying());
}

TEST_F(AudioSources, ADeactivatedObjectIsSilentUntilActivatedAgain) {
  Object* o = createObject("Speaker");
  auto& source = o->addComponent<AudioSource>();
  // Switched off so that the last check proves the explicit play() works after reactivation;
  // otherwise activation alone could have started the clip.
  source.setPlayOnAwake(false);
  source.setClip(tone);
  source.play();
  o->setActive(false);
  EXPECT_FALSE(source.isPlaying());
  source.play();
  EXPECT_FALSE(source.isPlaying());
  o->setActive(true);
  source.play();
  EXPECT_TRUE(source.isPlaying());
}

TEST_F(AudioSources, OneShotsOverTheClipEndWithTheirObject) {
  Object* o = createObject("hit_1");
  auto& source = o->addComponent<AudioSource>();
  source.setClip(tone);
  source.setLoop(true);
  source.play();
  source.playOneShot(tone, 0.5f);
  source.playOneShot(tone);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_EQ(Audio::oneShotsPlaying(), 2);
  // The delay of one second is 60 game frames. After 30 steps the object still lives; after 70 it
  // is gone, about 1.17 s in. The tone lasts 2 s, so the one-shots cannot have run out by
  // themselves.
  destroy(o, 1.0f);
  step(30);
  EXPECT_EQ(Audio::oneShotsPlaying(), 2) << "still there half a second later";
  step(40);
  EXPECT_EQ(Audio::oneShotsPlaying(), 0) << "cut off when the object goes";
}

TEST(AudioLoop, TheAudioSubsystemIsInTheEngineLoop) {
  // The address of a reference is not null, so this also fails if the pointer lookup finds no
  // subsystem.
  EXPECT_EQ(Engine::running().subsystem<AudioSubsystem>(), &Engine::running().system<AudioSubsystem>());
}

}  // namespace
}  // namespace bs
