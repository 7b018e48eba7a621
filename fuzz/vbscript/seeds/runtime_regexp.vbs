' New RegExp: Pattern, Global, IgnoreCase, Multiline, Test, Replace,
' Execute with Matches and SubMatches.
Option Explicit
Dim re, ms, m, s, i
Set re = New RegExp
WScript.Echo TypeName(re), re.Global, re.IgnoreCase, "[" & re.Pattern & "]"
re.Pattern = "(\w+)@(\w+)\.com"
s = "mail bob@example.com or ALICE@test.com today"
WScript.Echo "test", re.Test(s), re.Test("nobody")

Set ms = re.Execute(s)
WScript.Echo "first only", ms.Count, ms(0).Value, ms(0).FirstIndex, ms(0).Length
re.Global = True
Set ms = re.Execute(s)
WScript.Echo "global", ms.Count
For Each m In ms
  WScript.Echo "  match", m.Value, m.FirstIndex, m.Length, m.SubMatches.Count, m.SubMatches(0), m.SubMatches(1)
Next

WScript.Echo "replace", re.Replace(s, "$2:$1")
WScript.Echo "whole", re.Replace(s, "<$&>")
re.Global = False
WScript.Echo "replace first", re.Replace(s, "[hidden]")

re.Pattern = "b+"
re.Global = True
WScript.Echo "case", re.Replace("aBbBa", "-")
re.IgnoreCase = True
WScript.Echo "nocase", re.Replace("aBbBa", "-")

re.Pattern = "^\d+$"
re.IgnoreCase = False
WScript.Echo "anchors", re.Test("12345"), re.Test("123a")
re.Multiline = True
re.Pattern = "^x\d$"
WScript.Echo "multiline", re.Execute("x1" & vbLf & "y2" & vbLf & "x3").Count

' Empty matches advance one character at a time.
re.Multiline = False
re.Pattern = "a*"
WScript.Echo "empty", re.Replace("baac", "-")

' A group that takes no part gives an Empty submatch.
re.Pattern = "(a)|(b)"
re.Global = False
Set m = re.Execute("b")(0)
WScript.Echo "unmatched group", IsEmpty(m.SubMatches(0)), m.SubMatches(1)

re.Pattern = "(\d{4})-(\d\d)-(\d\d)"
WScript.Echo "dates", re.Replace("on 2024-03-15.", "$3/$2/$1")
re.Pattern = "\s+"
re.Global = True
WScript.Echo "squeeze", re.Replace("a  b" & vbTab & " c", " ")
re.Pattern = "<[^>]+?>"
WScript.Echo "tags", re.Replace("<b>bold</b> text", "")
re.Pattern = "(\w)\1"
WScript.Echo "backref", re.Execute("abccdeef").Count

On Error Resume Next
re.Pattern = "(unclosed"
WScript.Echo re.Test("x")
WScript.Echo "syntax", Err.Number, Err.Description
Err.Clear
re.Pattern = "[z-a]"
WScript.Echo re.Test("x")
WScript.Echo "range", Err.Number, Err.Description
Err.Clear
re.Pattern = "x"
Set ms = re.Execute("xx")
WScript.Echo ms(5).Value
WScript.Echo "index", Err.Number
