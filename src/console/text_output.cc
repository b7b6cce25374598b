/*
 * Writes a program's text to one stdio stream, in the character set chosen for it when it is made.
 * The constructor reads the stream's kind and the locale's character set once. From them it
 * derives an Encoding and a Device, makes a converter only for kOther, and picks the user's
 * language only where the stream can show it. Each Write method takes one kind of source text
 * (disk Shift_JIS, native text, the program's UTF-8 words, raw UTF-8) and converts it. What is not
 * written to a Windows console goes through WriteBytes, which stops at the first failure and keeps
 * its error. EscapeShiftJis and EscapeNative turn bytes a terminal would act on into "\xNN".
 */
#include "console/text_output.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "console/unicode_text.h"
#include "port/console.h"
#include "port/system_error.h"

namespace console {
namespace {

// Pure ASCII is written as bytes with no conversion in every encoding, even to a console.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// kNone, a locale with no character set such as C, maps to kAscii.
TextOutput::Encoding EncodingOf(port::Charset charset) {
  switch (charset) {
    case port::Charset::kUtf8:
      return TextOutput::Encoding::kUtf8;
    case port::Charset::kShiftJis:
      return TextOutput::Encoding::kShiftJis;
    case port::Charset::kOther:
      return TextOutput::Encoding::kOther;
    case port::Charset::kNone:
      break;
  }
  return TextOutput::Encoding::kAscii;
}

// A terminal whose encoding is kAscii or kOther becomes kOtherTerminal.
TextOutput::Device DeviceOf(port::StreamKind kind, TextOutput::Encoding encoding) {
  switch (kind) {
    case port::StreamKind::kFile:
      return TextOutput::Device::kBytes;
    case port::StreamKind::kConsole:
      return TextOutput::Device::kWindowsConsole;
    case port::StreamKind::kTerminal:
      break;
  }
  if (encoding == TextOutput::Encoding::kUtf8) return TextOutput::Device::kUtf8Terminal;
  if (encoding == TextOutput::Encoding::kShiftJis) return TextOutput::Device::kShiftJisTerminal;
  return TextOutput::Device::kOtherTerminal;
}

// Whether every translation of the Japanese catalogue converts: a character
// set that holds some Japanese (EUC-KR has kana but no long vowel mark)
// would show the others as "?".
bool HoldsEveryTranslation(port::CharsetEncoder& encoder) {
  // Without a loaded Japanese catalogue the answer is false, so the output stays English.
  const Catalogue* japanese = JapaneseCatalogue();
  return japanese != nullptr && japanese->EveryTranslation([&encoder](std::string_view text) {
    return encoder.EncodesWhole(text);
  });
}

}  // namespace

TextOutput::TextOutput(std::FILE* stream) : stream_(stream), messages_(Language::kEnglish) {
  const port::StreamKind kind = port::KindOfStream(stream);
  const port::StreamCharset charset = port::CharsetOfStreams();
  // A console overrides the locale: it takes Unicode whatever its code page.
  encoding_ = kind == port::StreamKind::kConsole ? Encoding::kConsole : EncodingOf(charset.charset);
  // encoding_ must be set first, since DeviceOf reads it.
  device_ = DeviceOf(kind, encoding_);
  if (encoding_ == Encoding::kOther)
    encoder_ = std::make_unique<port::CharsetEncoder>(charset.name);
  const Language wanted = UserLanguage();
  // The && order matters: HoldsEveryTranslation dereferences encoder_, which exists only for
  // kOther. kAscii never qualifies, so the C locale gets English.
  const bool showsIt = encoding_ == Encoding::kShiftJis || encoding_ == Encoding::kUtf8 ||
                       encoding_ == Encoding::kConsole ||
                       (encoding_ == Encoding::kOther && wanted == Language::kJapanese &&
                        HoldsEveryTranslation(*encoder_));
  messages_ = Messages(showsIt ? wanted : Language::kEnglish);
}

TextOutput::~TextOutput() = default;

void TextOutput::WriteShiftJis(std::string_view text) {
  if (IsAscii(text)) {
    WriteBytes(text);
    return;
  }
  // kShiftJis and kAscii both fall through and take the disk's bytes unchanged.
  switch (encoding_) {
    case Encoding::kUtf8:
      WriteBytes(ShiftJisToUtf8(text));
      return;
    case Encoding::kOther:
      WriteBytes(encoder_->Encode(ShiftJisToUtf8(text)));
      return;
    case Encoding::kConsole:
      port::WriteToConsole(stream_, ShiftJisToUtf8(text));
      return;
    case Encoding::kShiftJis:
    case Encoding::kAscii:
      break;
  }
  WriteBytes(text);
}

void TextOutput::WriteNative(std::string_view text) {
  if (IsAscii(text)) {
    WriteBytes(text);
  } else if (encoding_ == Encoding::kConsole) {
    // Native text is UTF-8 where there are consoles.
    port::WriteToConsole(stream_, text);
  } else {
    // The conversion for a non-console stream is left to the port layer.
    WriteBytes(port::NativeForStream(text));
  }
}

void TextOutput::WriteText(std::string_view text) {
  if (IsAscii(text)) {
    WriteBytes(text);
    return;
  }
  // kAscii streams get the words as Shift_JIS, the same bytes as the disks' text.
  switch (encoding_) {
    case Encoding::kConsole:
      port::WriteToConsole(stream_, text);
      return;
    case Encoding::kUtf8:
      break;
    case Encoding::kShiftJis:
    case Encoding::kAscii:
      WriteBytes(Utf8ToShiftJis(text));
      return;
    case Encoding::kOther:
      WriteBytes(encoder_->Encode(text));
      return;
  }
  WriteBytes(text);
}

void TextOutput::WriteUtf8(std::string_view text) {
  // The choice rests on the device rather than the encoding: JSON goes out as UTF-8 even under a
  // Shift_JIS locale.
  if (device_ == Device::kWindowsConsole) {
    port::WriteToConsole(stream_, text);
    return;
  }
  WriteBytes(text);
}

void TextOutput::WritePiece(const Piece& piece) {
  switch (piece.kind) {
    case Piece::Kind::kText:
      WriteText(piece.text);
      break;
    case Piece::Kind::kNative:
      WriteNative(piece.text);
      break;
    case Piece::Kind::kEchoedNative:
      WriteEchoedNative(piece.text);
      break;
    case Piece::Kind::kEscapedNative:
      WriteEscapedNative(piece.text);
      break;
  }
}

void TextOutput::WriteMessage(std::string_view pattern, std::initializer_list<Piece> pieces) {
  // Literal text between references is written as program words; each reference's index picks its
  // piece from the list.
  WalkPattern(
      pattern, pieces.size(), [this](std::string_view literal) { WriteText(literal); },
      [this, &pieces](std::size_t index) { WritePiece(pieces.begin()[index]); });
}

void TextOutput::WriteBytes(std::string_view text) {
  // Once a write has failed, every later write is dropped, so the error kept is the first one.
  if (failed_ || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) NoteFailure();
}

void TextOutput::NoteFailure() {
  if (failed_) return;
  failed_ = true;
  // fwrite may fail without setting errno; EIO then stands in so that error() still holds a
  // failure.
  error_ = port::SystemErrorFromErrno(errno != 0 ? errno : EIO);
}

void TextOutput::Flush() {
  if (!failed_ && std::fflush(stream_) != 0) NoteFailure();
}

bool TextOutput::Finish() {
  Flush();
  // The stream's error flag also catches a failure that a buffered write left behind.
  if (!failed_ && std::ferror(stream_)) NoteFailure();
  return !failed_;
}

void TextOutput::WriteEchoedNative(std::string_view text) {
  // Only a pipe, file or device gets the text unescaped; every terminal kind escapes it.
  if (device_ == Device::kBytes) {
    WriteNative(text);
  } else {
    WriteEscapedNative(text);
  }
}

void TextOutput::WriteEscapedShiftJis(std::string_view bytes) {
  // A terminal in some other character set may take bytes of a Shift_JIS
  // character, such as 0x9B, as the start of a control sequence, unless
  // they are converted for it.
  WriteShiftJis(
      EscapeShiftJis(bytes, device_ == Device::kOtherTerminal && encoding_ != Encoding::kOther));
}

void TextOutput::WriteEscapedNative(std::string_view text) {
  // In an 8-bit character set, single bytes 0x80..0x9F are C1 controls, so those are escaped too.
  WriteNative(EscapeNative(text, device_ == Device::kOtherTerminal));
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The byte is written as four characters: 0x9B becomes "\x9B".
void AppendEscaped(std::string& out, unsigned char byte) {
  out += "\\x";
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0xF]);
}

// The ranges of the first byte of a double-byte Shift_JIS character.
bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
// The second byte ranges over 0x40..0xFC, except 0x7F.
bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }
bool IsHalfWidthKana(unsigned char byte) { return byte >= 0xA1 && byte <= 0xDF; }

}  // namespace

// For example, `a"b` becomes `a\"b` and ESC becomes "\x1B". A lead byte at the very end has no
// partner, so it is escaped.
std::string EscapeShiftJis(std::string_view bytes, bool asciiOnly) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\\' || byte == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
    } else if (!asciiOnly && IsHalfWidthKana(byte)) {
      out.push_back(static_cast<char>(byte));
    } else if (!asciiOnly && IsLeadByte(byte) && i + 1 < bytes.size() &&
               IsTrailByte(static_cast<unsigned char>(bytes[i + 1])) &&
               port::IsShiftJisPair(byte, static_cast<unsigned char>(bytes[i + 1]))) {
      // Both bytes of the pair are copied and the loop skips the second, so a trail byte equal to
      // "\" is never doubled.
      out.append(bytes.substr(i, 2));
      ++i;
    } else {
      AppendEscaped(out, byte);
    }
  }
  return out;
}

std::string EscapeNative(std::string_view text, bool c1Too) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // At the end of the text, next is 0, which never falls in 0x80..0x9F, so a final 0xC2 is
    // copied as it is.
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // With c1Too, a UTF-8 0xC2 0x9B yields the raw 0xC2 followed by "\x9B".
    if (byte < 0x20 || byte == 0x7F || (c1Too && byte >= 0x80 && byte <= 0x9F)) {
      AppendEscaped(out, byte);
    } else if (!c1Too && byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080..U+009F in UTF-8: the C1 controls, CSI among them.
      AppendEscaped(out, byte);
      AppendEscaped(out, next);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace console
