// The test schema's generated code, compiled with our warnings: which messages get validation and
// that well-formed trees pass.
#include <gtest/gtest.h>

#include "quorlin/api/common/v1/plugin_shared.pb.h"
#include "quorlin/api/vyn/v1alpha1/plugin_sample.pb.h"

namespace quorlin::api::vyn::v1alpha1 {
namespace {

template <class M>
concept Validatable = requires(const M& m) {
  m.Validate();
  m.ValidateAll();
  M::Validate(static_cast<const M*>(nullptr));
};

static_assert(Validatable<SampleTree> && Validatable<SampleTree::Branch> && Validatable<SampleEmpty>);
// Other packages' messages and map entries are left as protobuf made them.
static_assert(!Validatable<::quorlin::api::common::v1::SharedThing>);
static_assert(!Validatable<SampleTree_LeavesByNameEntry_DoNotUse>);

TEST(SampleValidation, AbsentAndDefaultMessagesPass) {
  EXPECT_FALSE(SampleTree::Validate(nullptr).has_value());
  EXPECT_FALSE(SampleTree::ValidateAll(nullptr).has_value());
  EXPECT_FALSE(SampleTree().Validate().has_value());
  EXPECT_FALSE(SampleTree().ValidateAll().has_value());
  EXPECT_FALSE(SampleTree::Branch().Validate().has_value());
}

TEST(SampleValidation, FullTreePasses) {
  SampleTree tree;
  tree.set_name("");
  tree.mutable_main_leaf()->mutable_empty();
  tree.add_branches()->mutable_sub_branch()->mutable_leaf_node()->set_text("x");
  tree.add_branches();
  (*tree.mutable_leaves_by_name())["a"].mutable_any();
  tree.mutable_shared()->mutable_inner();
  tree.mutable_spare_leaf();
  tree.mutable_shared_kind();
  tree.set_count(3);
  EXPECT_FALSE(tree.Validate().has_value());
  EXPECT_FALSE(tree.ValidateAll().has_value());
}

}  // namespace
}  // namespace quorlin::api::vyn::v1alpha1
