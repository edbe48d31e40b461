// Templates and decorators: the Quor template's lone field 2, several variants on
// one base, and decorated templates nesting with their decorators in order.
#include <string>

#include "gtest/gtest.h"
#include "google/protobuf/arena.h"
#include "tessel/proto/templates/decorated_template_config.pb.h"
#include "tessel/proto/templates/quor_template_config.pb.h"
#include "tessel/proto/templates/uri_decorator_config.pb.h"
#include "tessel/proto/templates/uri_template_config.pb.h"
#include "tessel/proto/templates/vyl_decorator_config.pb.h"
#include "tessel/tests/wire.h"

namespace vantra::tessel {
namespace {

using tessel_test::LengthField;
using tessel_test::VarintField;

// The transform has presence, so even an empty string is written: key 2 << 3 | 2 = 0x12, then
// length 0.
TEST(QuorTemplateConfig, TransformIsFieldTwoAndFieldOneStaysUnknown) {
  QuorTemplateConfig config;
  config.set_transform("");
  EXPECT_EQ(config.SerializeAsString(), std::string("\x12\x00", 2));

  QuorTemplateConfig parsed;
  ASSERT_TRUE(parsed.ParseFromString(LengthField(1, "old") + LengthField(2, "t")));
  EXPECT_EQ(parsed.transform(), "t");
  // Known fields are written before unknown ones, so field 1 moves behind field 2 although it came
  // first in the input.
  EXPECT_EQ(parsed.SerializeAsString(), LengthField(2, "t") + LengthField(1, "old"));
}

// The variants are set in the opposite order to their numbers, so the expected bytes show that the
// extension number decides: 169768054 goes before 172035250.
TEST(TemplateConfig, SeveralVariantsAreAllWrittenInNumberOrder) {
  TemplateConfig config;
  config.MutableExtension(UriTemplateConfig::uri_template_config)->set_uri("u");
  // MutableExtension alone makes the extension present, which is why it appears below with an
  // empty payload.
  config.MutableExtension(QuorTemplateConfig::quor_template_config);
  EXPECT_EQ(config.SerializeAsString(),
            LengthField(169768054, "") + LengthField(172035250, LengthField(1, "u")));
}

TEST(DecoratedTemplateConfig, NestsAndKeepsItsDecoratorsInOrderThroughMerge) {
  TemplateConfig outer;
  // This pointer refers into outer, so the later merge through it changes what outer serializes.
  DecoratedTemplateConfig* decorated =
      outer.MutableExtension(DecoratedTemplateConfig::decorated_template_config);
  decorated->add_decorator_configs()
      ->MutableExtension(UriDecoratorConfig::uri_decorator_config)
      ->set_uri("first");
  // Builds two levels: the decorated template holds another decorated template, which has no
  // decorators and holds the URI template.
  decorated->mutable_template_config()
      ->MutableExtension(DecoratedTemplateConfig::decorated_template_config)
      ->mutable_template_config()
      ->MutableExtension(UriTemplateConfig::uri_template_config)
      ->set_uri("innermost");

  DecoratedTemplateConfig more;
  more.add_decorator_configs()
      ->MutableExtension(UriDecoratorConfig::uri_decorator_config)
      ->set_uri("second");
  // Merging appends repeated fields, so "second" lands after "first". The nested template survives
  // because more leaves template_config unset.
  decorated->MergeFrom(more);

  TemplateConfig parsed;
  ASSERT_TRUE(parsed.ParseFromString(outer.SerializeAsString()));
  const DecoratedTemplateConfig& read =
      parsed.GetExtension(DecoratedTemplateConfig::decorated_template_config);
  // Fatal on a mismatch, because the next check reads index 1.
  ASSERT_EQ(read.decorator_configs_size(), 2);
  EXPECT_EQ(read.decorator_configs(1).GetExtension(UriDecoratorConfig::uri_decorator_config).uri(),
            "second");
  EXPECT_EQ(read.template_config()
                .GetExtension(DecoratedTemplateConfig::decorated_template_config)
                .template_config()
                .GetExtension(UriTemplateConfig::uri_template_config)
                .uri(),
            "innermost");
  EXPECT_EQ(parsed.SerializeAsString(), outer.SerializeAsString());
}

// Touching contents is enough to make it present, giving the bytes 0x0a 0x00. In the same way the
// empty style rule added afterwards still selects its variant, and the round trip keeps that
// choice.
TEST(VylDecoratorConfig, HoldsAWholeStyleSheet) {
  VylDecoratorConfig config;
  config.mutable_contents();
  EXPECT_EQ(config.SerializeAsString(), LengthField(1, ""));
  config.mutable_contents()->add_rules()->mutable_style_rule();
  VylDecoratorConfig parsed;
  ASSERT_TRUE(parsed.ParseFromString(config.SerializeAsString()));
  EXPECT_TRUE(parsed.contents().rules(0).has_style_rule());
}

// The style-sheet tree is not an arena message of its own, yet it follows its
// holder onto the holder's arena.
TEST(VylDecoratorConfig, OnAnArenaItsContentsLiveOnTheSameArena) {
  google::protobuf::Arena arena;
  // The arena owns the message, so it is never deleted by hand and must not be used after the
  // arena is gone.
  auto* config = google::protobuf::Arena::CreateMessage<VylDecoratorConfig>(&arena);
  config->mutable_contents()->add_rules()->mutable_media_rule()->add_mediums("print");
  EXPECT_EQ(config->mutable_contents()->GetArena(), &arena);
}

}  // namespace
}  // namespace vantra::tessel
