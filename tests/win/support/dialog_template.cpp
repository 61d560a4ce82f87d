/*
 * Walks the bytes of an extended dialog template from front to back and fills a DialogTemplate
 * with its header, font and items. Fields are taken through one Reader whose failure sticks, so
 * the parser reads in a straight line and settles the outcome at the end. The fields carry no
 * offsets of their own, so reading one with the wrong width shifts everything after it.
 */
#include "win/support/dialog_template.h"

#include <cstring>

namespace testsupport {
namespace {

// A cursor over the template's bytes that refuses to read past the end.
class Reader {
 public:
  Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  bool ok() const { return ok_; }
  std::size_t offset() const { return offset_; }

  template <typename T>
  T read() {
    T value{};
    // offset_ stays at or below size_, so the subtraction cannot wrap. After a failure later reads
    // yield zero, which also ends the loop in string().
    if (!ok_ || size_ - offset_ < sizeof(T)) {
      ok_ = false;
      return value;
    }
    std::memcpy(&value, bytes_ + offset_, sizeof(T));
    offset_ += sizeof(T);
    return value;
  }

  std::wstring string() {
    std::wstring text;
    for (;;) {
      const WORD unit = read<WORD>();
      if (!ok_ || unit == 0) return text;
      text.push_back(static_cast<wchar_t>(unit));
    }
  }

  // A name or ordinal field: 0 (none), 0xFFFF and an ordinal, or a string.
  std::wstring nameOrOrdinal(WORD* ordinal) {
    *ordinal = 0;
    const WORD first = read<WORD>();
    if (!ok_ || first == 0) return {};
    if (first == 0xFFFF) {
      *ordinal = read<WORD>();
      return {};
    }
    // The word that told a string from an ordinal is already its first character, so it goes in
    // front of the rest.
    std::wstring text(1, static_cast<wchar_t>(first));
    return text + string();
  }

  void skip(std::size_t count) {
    if (size_ - offset_ < count) ok_ = false;
    else offset_ += count;
  }

  // Items start on a 4-byte boundary of the template.
  void alignToDword() { skip((4 - offset_ % 4) % 4); }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t offset_ = 0;
  bool ok_ = true;
};

std::wstring predefinedClass(WORD atom) {
  switch (atom) {
    case 0x80: return L"Button";
    case 0x81: return L"Edit";
    case 0x82: return L"Static";
    case 0x83: return L"ListBox";
    case 0x84: return L"ScrollBar";
    case 0x85: return L"ComboBox";
    default: return L"#" + std::to_wstring(atom);
  }
}

}  // namespace

// The pointer leads into items, so it is lost when that vector changes or goes away. Of duplicate
// ids the first in template order wins.
const DialogItem* DialogTemplate::item(DWORD id) const {
  for (const DialogItem& candidate : items)
    if (candidate.id == id) return &candidate;
  return nullptr;
}

std::optional<DialogTemplate> parseDialogTemplateEx(const void* bytes, std::size_t size) {
  if (bytes == nullptr) return std::nullopt;
  Reader in(static_cast<const std::uint8_t*>(bytes), size);
  DialogTemplate dialog;
  const WORD version = in.read<WORD>();
  const WORD signature = in.read<WORD>();
  if (!in.ok() || version != 1 || signature != 0xFFFF) return std::nullopt;
  in.read<DWORD>();  // help id
  dialog.exStyle = in.read<DWORD>();
  dialog.style = in.read<DWORD>();
  const WORD count = in.read<WORD>();
  dialog.x = in.read<short>();
  dialog.y = in.read<short>();
  dialog.width = in.read<short>();
  dialog.height = in.read<short>();
  WORD ordinal = 0;
  in.nameOrOrdinal(&ordinal);  // menu
  in.nameOrOrdinal(&ordinal);  // window class
  dialog.caption = in.string();
  if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
    dialog.pointSize = in.read<WORD>();
    in.read<WORD>();  // weight
    in.read<BYTE>();  // italic
    in.read<BYTE>();  // character set
    dialog.typeface = in.string();
  }
  for (WORD i = 0; i < count && in.ok(); ++i) {
    // Counted from the template's start: an item ending at offset 30 is followed by (4 - 30 % 4) %
    // 4 = 2 bytes of padding, one ending at 32 by none. Aligning before an item lets the last one
    // end unpadded.
    in.alignToDword();
    DialogItem item;
    in.read<DWORD>();  // help id
    item.exStyle = in.read<DWORD>();
    item.style = in.read<DWORD>();
    item.x = in.read<short>();
    item.y = in.read<short>();
    item.width = in.read<short>();
    item.height = in.read<short>();
    item.id = in.read<DWORD>();
    item.className = in.nameOrOrdinal(&ordinal);
    if (ordinal != 0) item.className = predefinedClass(ordinal);
    item.text = in.nameOrOrdinal(&ordinal);
    const WORD extra = in.read<WORD>();
    in.skip(extra);
    dialog.items.push_back(item);
  }
  // Covers a failed read anywhere above, including a half-filled item that the loop still pushed.
  if (!in.ok()) return std::nullopt;
  return dialog;
}

}  // namespace testsupport
