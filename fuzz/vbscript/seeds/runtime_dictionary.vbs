' Scripting.Dictionary: keys in insertion order, Item as default property,
' auto-add on read and assignment, errors 457 and 32811, CompareMode, Key.
Option Explicit
Dim d, k, a, i, o
Set d = CreateObject("scripting.dictionary")
WScript.Echo TypeName(d), d.Count
d.Add "one", 1
d.Add "two", "zwei"
d("three") = 3
d.Item("four") = 4.5
WScript.Echo d.Count, d("one"), d.Item("two"), d("three"), d("four")
For Each k In d
  WScript.Echo "key " & k & " -> " & d(k)
Next
a = d.Keys
WScript.Echo "keys", UBound(a), Join(a, ",")
a = d.Items
WScript.Echo "items", Join(a, ",")
WScript.Echo "exists", d.Exists("one"), d.Exists("ONE"), d.Exists("none")

' Reading a missing key adds it with an Empty item.
WScript.Echo "read missing", IsEmpty(d("ghost")), d.Exists("ghost"), d.Count

On Error Resume Next
d.Add "one", 99
WScript.Echo "dup", Err.Number, Err.Description
Err.Clear
d.Remove "nothing here"
WScript.Echo "remove missing", Err.Number, Err.Description
Err.Clear
d.CompareMode = 1
WScript.Echo "mode on non-empty", Err.Number
Err.Clear
On Error GoTo 0

d.Remove "ghost"
d.Remove "two"
WScript.Echo "after remove", Join(d.Keys, ",")
d.Add "two", 2
WScript.Echo "re-added last", Join(d.Keys, ",")

' Renaming a key keeps its place.
d.Key("one") = "uno"
WScript.Echo "renamed", Join(d.Keys, ","), d("uno")

' Numbers are keys by value; "1" is another key.
Set o = CreateObject("Scripting.Dictionary")
o.Add 1, "int"
o.Add "1", "text"
WScript.Echo "numeric", o(1), o(1.0), o("1"), o.Count
On Error Resume Next
o.Add CLng(1), "again"
WScript.Echo "numeric dup", Err.Number
Err.Clear
On Error GoTo 0

' Text mode: keys without regard to case; the first spelling is kept.
Set o = CreateObject("Scripting.Dictionary")
o.CompareMode = vbTextCompare
o.Add "Alpha", 1
WScript.Echo "text mode", o.Exists("ALPHA"), o("alpha"), o.CompareMode
o("ALPHA") = 2
WScript.Echo "text keys", Join(o.Keys, ","), o("Alpha"), o.Count

' Objects as items and keys.
Set o = CreateObject("Scripting.Dictionary")
o.Add "self", d
WScript.Echo "object item", o("self").Count
Set o(d) = d
WScript.Echo "object key", o.Exists(d), TypeName(o(d))

d.RemoveAll
WScript.Echo "cleared", d.Count, UBound(d.Keys)
