#!/usr/bin/env bash
# Runs the UI part of the demo on a build folder and checks the lines that show
# each step worked: the rules' rewrites, the success record, the FlatBuffers tree
# decoded, and the failure's code and text.
#
#   demo_ui_test.sh <scripts/demo-ui> <build folder>
set -euo pipefail
demo=$1
build=$2

output=$("$demo" "$build")

# Whole lines, indentation included, so the tree's shape is checked too.
expected=$(cat <<'LINES'
status record 08 00 1A 00: code 0, message ""
  #card <div> .card  key "home/card"
    #title <text> .headline
      type [TextType] { text { content: "Welcome back, Ada!" line_break_mode: LINE_BREAK_MODE_BY_TRUNCATING_TAIL } max_lines: 1 }
    #subtitle <text> .muted
      properties [StyleProperties] { opacity: 0.6 }
      properties [StyleProperties] { border_color: 4294967295 border_width: 2.0 border_radius: 48.0 }
PbToFb.convert: code 0
  Element key "home/card"
    type ContainerType {  }
      type TextType { text: { content: "Welcome back, Ada!", line_break_mode: 4, android_include_font_padding: true }, max_lines: 1 }
      StyleProperties { opacity: 0.6 }
      type ImageType { image: { sources: [ { url: "https://example.com/ada.png", width: 96, height: 96 } ] } }
      IdentifierProperties { identifier: "avatar", class_names: "rounded", tag_name: "image" }
status record: code 8001, message "Invalid strings substitute format string: asked for 1, but only 1 were given. Full format string was: Welcome back, $1! [quor/cc/transform_processor:395]"
result[0] keeps the card's rewrite: properties [StyleProperties] { opacity: 0.6 }
and the title as it was: type [TextType] { text { content: "Hello" } }
PbToFb.convert of 3 bytes that are no Element: code 7001, result[0] (untouched)
LINES
)

missing=0
while IFS= read -r line; do
  if ! grep -qxF -- "$line" <<<"$output"; then
    echo "missing line: $line"
    missing=1
  fi
done <<<"$expected"

# Three converted child elements under the root, in the order of the tree.
children=$(grep -c '^    Element$' <<<"$output" || true)
if [ "$children" != 3 ]; then
  echo "expected 3 child elements in the FlatBuffers tree, found $children"
  missing=1
fi

lines=$(wc -l <<<"$output")
if [ "$lines" -ge 80 ]; then
  echo "the demo prints $lines lines; it should stay short"
  missing=1
fi

if [ "$missing" != 0 ]; then
  echo "--- demo output:"
  echo "$output"
  exit 1
fi
echo "demo output as expected ($lines lines)"
