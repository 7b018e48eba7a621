' Statements, procedures, scopes and control flow.
Option Explicit
Dim i, j, s, n
Const GREETING = "hi", NEG = -5

' If: block, ElseIf, single-line with Else and ":" separators
For i = 1 To 4
  If i = 1 Then
    s = "one"
  ElseIf i = 2 Then
    s = "two"
  Else
    s = "many"
  End If
  If i Mod 2 = 0 Then WScript.Echo i, s, "even" Else WScript.Echo i, s, "odd"
Next
If True Then s = "a" : s = s & "b"
WScript.Echo s, GREETING, NEG

' For with Step, negative step, loop variable after the loop, Exit For
s = ""
For i = 10 To 1 Step -3 : s = s & i & " " : Next
WScript.Echo s & "| after:", i
For i = 1 To 100
  If i = 3 Then Exit For
Next
WScript.Echo "exit for at", i
For i = 0 To 1 Step 0.5 : s = i : Next
WScript.Echo "fractional step ends at", s, TypeName(s)

' Do loops with While/Until at either end, While...Wend, Exit Do
n = 0 : Do While n < 3 : n = n + 1 : Loop : WScript.Echo "do while", n
n = 0 : Do Until n = 4 : n = n + 1 : Loop : WScript.Echo "do until", n
n = 0 : Do : n = n + 1 : Loop While n < 5 : WScript.Echo "loop while", n
n = 10 : Do : n = n + 1 : Loop Until True : WScript.Echo "loop until runs once", n
n = 0 : Do : n = n + 1 : If n = 7 Then Exit Do
Loop : WScript.Echo "exit do", n
n = 0 : While n < 2 : n = n + 1 : Wend : WScript.Echo "wend", n

' Select Case with expression lists, strings and Case Else
For Each s In Array(1, "b", 3.5, Null)
  Select Case s
    Case 1, 2 : WScript.Echo "small"
    Case "a", "b" : WScript.Echo "letter"
    Case Else : WScript.Echo "other"
  End Select
Next

' For Each over a 2-D array walks every element
Dim grid(1, 1)
grid(0, 0) = 1 : grid(1, 0) = 2 : grid(0, 1) = 3 : grid(1, 1) = 4
s = ""
For Each n In grid : s = s & n : Next
WScript.Echo "grid", s

' Sub and Function, ByRef default, ByVal, parentheses pass by value
Sub Bump(x) : x = x + 1 : End Sub
Sub BumpVal(ByVal x) : x = x + 1 : End Sub
Function Twice(ByRef x) : x = x * 2 : Twice = x : End Function
n = 1
Bump n : WScript.Echo "byref", n
BumpVal n : WScript.Echo "byval", n
Bump (n) : WScript.Echo "parenthesised", n
Call Bump(n) : WScript.Echo "call", n
WScript.Echo "function", Twice(n), n
WScript.Echo "function (n)", Twice((n)), n

' Exit Sub / Exit Function, recursion, locals shadow globals
Function Fact(k)
  If k <= 1 Then Fact = 1 : Exit Function
  Fact = k * Fact(k - 1)
End Function
WScript.Echo "fact", Fact(10), TypeName(Fact(10)), Fact(13), TypeName(Fact(13))
Sub Early(ByRef out) : out = "set" : Exit Sub : out = "not reached" : End Sub
Early s : WScript.Echo s
Function Shadow() : Dim i : i = 99 : Shadow = i : End Function
i = 5 : WScript.Echo "shadow", Shadow(), i
Function NoResult() : End Function
WScript.Echo "empty result", IsEmpty(NoResult())

' With blocks, nested
Class Pt : Public X, Y, Inner : End Class
Dim p : Set p = New Pt
Set p.Inner = New Pt
With p
  .X = 1 : .Y = 2
  With .Inner : .X = 10 : End With
  WScript.Echo "with", .X, .Y, .Inner.X
  WScript.Echo .Y + .X
End With

' line continuation, comments, Rem, &H &O and date literals
s = "a" & _
    "b" & _
    "c" ' trailing comment
Rem a remark
WScript.Echo s, &HFF, &H7FFF, &HFFFF, &H10000, &O17, &HFFFFFFFF
WScript.Echo #2024-02-29#, #12/31/1999 11:59:59 PM#, #13:30#
WScript.Echo TypeName(32767), TypeName(32768), TypeName(2147483648), TypeName(1.0), TypeName(#1/1/2000#)

' GetRef calls a procedure through a variable
Function AddOne(v) : AddOne = v + 1 : End Function
Dim f : Set f = GetRef("AddOne")
WScript.Echo "getref", f(41)

' Case-insensitive names
DIM MixedCase : mixedcase = 3 : WScript.Echo "case", MIXEDCASE
