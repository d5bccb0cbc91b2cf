// The two external forms of an installation: the plain installation text (enciphered line by line
// into the ".qvi" file) and the JSON records exchanged with the cloud server.
//
// The plain text is fixed byte for byte because files made by every earlier version of the program
// must keep reading and new files must read in them:
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>\n<instalacio>\n
//   \t<dades>\n
//   \t\t<extpower>..</extpower>\n ... fifteen data lines in a fixed order ...
//   \t</dades>\n
//   \t<component id="0" model="Alder4" versio="230">\n
//   \t\t<descr>..</descr>\n
//   \t\t<pKey id="400">\n\t\t\t<val>1234</val>\n\t\t</pKey>\n       (every key, key-list order)
//   \t\t<grup-flash id="..">\n\t\t\t<fitxer id="..">\n\t\t\t\t<nom>..</nom>\n\t\t\t</fitxer>\n
//   \t\t</grup-flash>\n                                          (every flash group but the firmware's)
//   \t</component>\n
//   </instalacio>                                                (no line end)
//
// Texts are written as their Latin-1 bytes. A text holding '<', '>', '&' or '"' has those written
// as character references, so that a typed or downloaded text can never close an element or plant
// keys (texts without them are written unchanged); a carriage return is written as a reference too,
// since the line-by-line enciphering would drop it. In values of string keys (type 16) every '&'
// is written as '_' first: older readers take '_' back as '&'. A character outside Latin-1 (only
// the model's id, name and version can hold one) is written as a character reference. Control
// characters that XML cannot carry at all make the save fail with a clear error, and so does a
// line longer than an enciphered line can hold: a file that cannot be read back is never written.
#pragma once

#include "platform/Json.h"

#include <wx/string.h>

#include <string>

class CData;
class CModel;
class CLanguage;

namespace install {

// Name of the flash file group that installation files never list.
extern const char* const kFirmwareGroupId;

// ---- plain installation text ----
// The whole plain text of the installation (data and control panel model). False, with the
// language text of the reason and where it lies in *error, when a text holds a character that XML
// cannot carry or a line would be longer than an enciphered line may be; `out` is then empty.
bool WriteInstallationText(const CData& data, CModel& model, std::string& out, const CLanguage* language,
                           wxString* error);
// The component part alone (from the component line to its end tag, each line ended by "\n"),
// without the line checks.
void WriteComponentText(CModel& model, std::string& out);

// What a save does to the keys of the saved model: string keys (type 16) take '_' for '&' in their
// own values, so the open installation holds what the file holds.
void ApplyStringKeySubstitution(CModel& model);
// Every key's initial value becomes its current value (after a save or an upload).
void TakeValuesAsInitial(CModel& model);

// ---- text helpers shared with the readers ----
// The Latin-1 bytes of a text; a character outside Latin-1 becomes the text of its decimal
// character reference ("&#8364;") instead of vanishing.
std::string ToLatin1Kept(const wxString& text);
// Numbers of the file and the records: optional blanks, an optional sign, then the leading
// decimal digits; 0 without digits; saturated to the int range.
int ParseLeadingInt(const std::string& text);

// ---- cloud records ----
// The save request: "dades" (all seventeen data members as strings), "codis" (one member per key
// of the model: key id to value text, no '_' substitution), "Login", "pass", "SN", "Op" = "save".
// The request carries the password: never log it.
wxJSONValue BuildCloudSaveRequest(const CData& data, CModel& model, const wxString& login, const wxString& pass,
                                  const wxString& serial);
// The request text on the wire: the object written unformatted on one line (UTF-8), then "\r\n".
std::string CloudSaveRequestText(const wxJSONValue& request);

// A member of a record as text: a string as it stands, a number as its decimal text, a boolean as
// "true"/"false". False (and `text` unchanged) when the member is missing, null, an array or an
// object.
bool RecordMemberText(const wxJSONValue& member, wxString& text);
// The device serial number of a device record: "SN", or "sn" when "SN" is missing, empty or
// "null"; "null" when neither holds one.
wxString RecordSerialNumber(const wxJSONValue& record);

}  // namespace install
