// SPDX-License-Identifier: MIT
// The NDEF codec against an implementation written elsewhere, Qt's NDEF classes: every message
// built here decodes in QNdefMessage to the same records (TNF, type, ID, payload, and through
// Qt's Text and URI records the same text, language, encoding and URI), and every message Qt
// builds decodes here to the same content. The URIs cover every code of the abbreviation table.

#include <gtest/gtest.h>

#include <QNdefMessage>
#include <QNdefNfcSmartPosterRecord>
#include <QNdefNfcTextRecord>
#include <QNdefNfcUriRecord>
#include <QNdefRecord>
#include <QUrl>
#include <ostream>
#include <string>
#include <vector>

#include "ndef/NdefMessage.h"
#include "ndef/NdefPayloads.h"

// Qt 6.4's smart poster record never frees what QNdefNfcSmartPosterRecord::setPayload parsed.
// LeakSanitizer passes over allocations made inside Qt's Nfc library only; ours stay checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Nfc.so\n";
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a record says, in terms both codecs share: a Text record's language, text and encoding, a
// URI record's URI, and for any other record its TNF, type, ID and payload.
struct Content {
  enum Kind { Text, Uri, Other } kind = Other;
  std::string text, language;
  bool utf16 = false;
  std::uint8_t tnf = 0;
  std::string type, id;
  Bytes payload;
  bool operator==(const Content&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Content& c) {
  return out << "{kind " << c.kind << " text '" << c.text << "' language '" << c.language
             << "' utf16 " << c.utf16 << " tnf " << int{c.tnf} << " type '" << c.type << "' id '"
             << c.id << "' payload " << c.payload.size() << " bytes}";
}

Content TextOf(const std::string& language, const std::string& text, bool utf16) {
  Content c;
  c.kind = Content::Text, c.text = text, c.language = language, c.utf16 = utf16;
  return c;
}
Content UriOf(const std::string& uri) {
  Content c;
  c.kind = Content::Uri, c.text = uri;
  return c;
}
Content OtherOf(std::uint8_t tnf, const std::string& type, Bytes payload,
                const std::string& id = {}) {
  Content c;
  c.tnf = tnf, c.type = type, c.id = id, c.payload = std::move(payload);
  return c;
}
Bytes BytesOf(const std::string& s) {
  return {s.begin(), s.end()};
}
QByteArray QBytesOf(const Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())};
}
Bytes FromQt(const QByteArray& b) {
  return {b.begin(), b.end()};
}

// ---- this library's side

NdefRecord OurRecord(const Content& c) {
  NdefRecord r;
  switch (c.kind) {
    case Content::Text:
      r.tnf = tnf::well_known, r.type = BytesOf(ndef_type::text);
      EXPECT_EQ(BuildTextPayload(c.language, c.text, c.utf16, r.payload), 0);
      break;
    case Content::Uri:
      r.tnf = tnf::well_known, r.type = BytesOf(ndef_type::uri);
      EXPECT_EQ(BuildUriPayload(c.text, r.payload), 0);
      break;
    case Content::Other:
      r = {c.tnf, BytesOf(c.type), BytesOf(c.id), c.payload};
      break;
  }
  return r;
}

Content OurContent(const NdefRecord& r) {
  Content c;
  const std::string type(r.type.begin(), r.type.end());
  if (r.tnf == tnf::well_known && type == ndef_type::text) {
    c.kind = Content::Text;
    EXPECT_EQ(DecodeTextPayload(r.payload, c.language, c.text, c.utf16), 0);
  } else if (r.tnf == tnf::well_known && type == ndef_type::uri) {
    c.kind = Content::Uri;
    EXPECT_EQ(DecodeUriPayload(r.payload, c.text), 0);
  } else {
    c = OtherOf(r.tnf, type, r.payload, std::string(r.id.begin(), r.id.end()));
  }
  return c;
}

Bytes OurMessage(const std::vector<Content>& contents) {
  std::vector<NdefRecord> records;
  for (const auto& c : contents) records.push_back(OurRecord(c));
  Bytes message;
  EXPECT_EQ(BuildNdefMessage(records, message), 0);
  return message;
}

// ---- Qt's side

QNdefRecord QtRecord(const Content& c) {
  if (c.kind == Content::Text) {
    QNdefNfcTextRecord text;
    text.setLocale(QString::fromStdString(c.language));
    text.setEncoding(c.utf16 ? QNdefNfcTextRecord::Utf16 : QNdefNfcTextRecord::Utf8);
    text.setText(QString::fromStdString(c.text));
    return text;
  }
  if (c.kind == Content::Uri) {
    QNdefNfcUriRecord uri;
    uri.setUri(QUrl(QString::fromStdString(c.text)));
    return uri;
  }
  QNdefRecord r;
  r.setTypeNameFormat(static_cast<QNdefRecord::TypeNameFormat>(c.tnf));
  r.setType(QByteArray::fromStdString(c.type));
  r.setId(QByteArray::fromStdString(c.id));
  r.setPayload(QBytesOf(c.payload));
  return r;
}

Content QtContent(const QNdefRecord& r) {
  if (r.isRecordType<QNdefNfcTextRecord>()) {
    const QNdefNfcTextRecord text(r);
    return TextOf(text.locale().toStdString(), text.text().toStdString(),
                  text.encoding() == QNdefNfcTextRecord::Utf16);
  }
  if (r.isRecordType<QNdefNfcUriRecord>()) {
    return UriOf(QNdefNfcUriRecord(r).uri().toString().toStdString());
  }
  return OtherOf(static_cast<std::uint8_t>(r.typeNameFormat()), r.type().toStdString(),
                 FromQt(r.payload()), r.id().toStdString());
}

NdefRecord FieldsOf(const QNdefRecord& r) {
  return {static_cast<std::uint8_t>(r.typeNameFormat()), FromQt(r.type()), FromQt(r.id()),
          FromQt(r.payload())};
}

// ---- the messages

// One URI for each code of the abbreviation table (0x01-0x23), then one with no prefix.
const std::vector<std::string>& PrefixUris() {
  static const std::vector<std::string> uris = {
      "http://www.example.com/a",
      "https://www.example.com/b",
      "http://example.org/c",
      "https://example.com",
      "tel:+35891234567",
      "mailto:someone@example.com",
      "ftp://anonymous:anonymous@files.example.com/pub",
      "ftp://ftp.example.com/pub",
      "ftps://secure.example.com/x",
      "sftp://host.example.com/home",
      "smb://server/share",
      "nfs://server/export",
      "ftp://example.net/file",
      "dav://example.com/cal",
      "news:comp.lang.c",
      "telnet://example.com",
      "imap:inbox@example.com",
      "rtsp://media.example.com/stream",
      "urn:isbn:0451450523",
      "pop:user@example.com",
      "sip:alice@example.com",
      "sips:bob@example.com",
      "tftp:boot.example.com",
      "btspp://0080371cc24a",
      "btl2cap://0080371cc24b",
      "btgoep://0080371cc24c",
      "tcpobex://192.168.1.2",
      "irdaobex://printer",
      "file:///tmp/notes.txt",
      "urn:epc:id:sgtin:0614141.107346.2017",
      "urn:epc:tag:grai-96:3.0614141.12345.400",
      "urn:epc:pat:sgtin-96:3.0652642.102400.*",
      "urn:epc:raw:96.x3034257BF7194E4000001A85",
      "urn:epc:class:lgtin:4012345.012345.998877",
      "urn:nfc:wkt:U",
      "geo:60.17,24.94",
  };
  return uris;
}

Bytes Filled(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

struct Case {
  const char* name;
  std::vector<Content> records;
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"text UTF-8", {TextOf("en", "hello", false)}},
      {"text UTF-8 accents", {TextOf("fr-CA", "Ça déménage à Québec", false)}},
      {"text UTF-16", {TextOf("de", "Grüße aus Köln ✓", true)}},
      {"text UTF-16 surrogate pair", {TextOf("ja-JP", "札幌 🎿", true)}},
      {"MIME",
       {OtherOf(tnf::media, "text/vcard", BytesOf("BEGIN:VCARD\r\nFN:Ada\r\nEND:VCARD\r\n"))}},
      {"external type with ID", {OtherOf(tnf::external, "example.com:widget", {1, 2, 3}, "w1")}},
      {"Android application record",
       {OtherOf(tnf::external, ndef_type::android_application, BytesOf("com.example.app"))}},
      {"absolute URI", {OtherOf(tnf::absolute_uri, "http://example.com/schema", {})}},
      {"empty record", {OtherOf(tnf::empty, "", {})}},
      {"long record (payload past 255 bytes)",
       {OtherOf(tnf::media, "application/octet-stream", Filled(300))}},
      {"several records",
       {UriOf("https://example.com"), TextOf("en", "Example", false),
        OtherOf(tnf::media, "image/png", Filled(600)),
        OtherOf(tnf::external, ndef_type::android_application, BytesOf("com.example"))}},
  };
  const Bytes poster = OurMessage({UriOf("http://libnfc.org"), TextOf("en", "Libnfc", false)});
  cases.push_back({"smart poster", {OtherOf(tnf::well_known, ndef_type::smart_poster, poster)}});
  for (const auto& uri : PrefixUris()) cases.push_back({"URI", {UriOf(uri)}});
  return cases;
}

TEST(NdefQtInterop, QtDecodesWhatThisCodecBuilds) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes message = OurMessage(c.records);
    std::vector<NdefRecord> ours;
    ASSERT_EQ(ParseNdefMessage(message, ours), 0);
    const QNdefMessage qt = QNdefMessage::fromByteArray(QBytesOf(message));
    ASSERT_EQ(static_cast<std::size_t>(qt.size()), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(FieldsOf(qt[static_cast<qsizetype>(i)]), ours[i]) << "record " << i;
      EXPECT_EQ(QtContent(qt[static_cast<qsizetype>(i)]), c.records[i]) << "record " << i;
    }
  }
}

TEST(NdefQtInterop, ThisCodecDecodesWhatQtBuilds) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    QNdefMessage qt;
    for (const auto& content : c.records) qt.append(QtRecord(content));
    const Bytes message = FromQt(qt.toByteArray());
    std::vector<NdefRecord> ours;
    ASSERT_EQ(ParseNdefMessage(message, ours), 0);
    ASSERT_EQ(ours.size(), c.records.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i], FieldsOf(qt[static_cast<qsizetype>(i)])) << "record " << i;
      EXPECT_EQ(OurContent(ours[i]), c.records[i]) << "record " << i;
    }
  }
}

// Qt reads the poster's nested message as a smart poster with its URI and title.
TEST(NdefQtInterop, SmartPosterSeenByQt) {
  const Bytes poster = OurMessage({UriOf("http://libnfc.org"), TextOf("en", "Libnfc", false)});
  const Bytes message = OurMessage({OtherOf(tnf::well_known, ndef_type::smart_poster, poster)});
  const QNdefMessage qt = QNdefMessage::fromByteArray(QBytesOf(message));
  ASSERT_EQ(qt.size(), 1);
  ASSERT_TRUE(qt[0].isRecordType<QNdefNfcSmartPosterRecord>());
  const QNdefNfcSmartPosterRecord sp(qt[0]);
  EXPECT_EQ(sp.uri(), QUrl("http://libnfc.org"));
  EXPECT_EQ(sp.title("en"), "Libnfc");
}

}  // namespace
