' Integer arithmetic, comparisons, loops and array access on local variables
' keep VBScript's types and errors.
Sub Arith
  Dim a, b, c, l
  a = 32767 : b = 1 : c = a + b
  WScript.Echo TypeName(a), c, TypeName(c)
  a = -32768 : c = a - b
  WScript.Echo c, TypeName(c)
  a = 200 : c = a * a
  WScript.Echo c, TypeName(c)
  l = 2147483647 : c = l + b
  WScript.Echo c, TypeName(c)
  l = CLng(3) : c = l + 1
  WScript.Echo c, TypeName(c)
  c = a : a = 7
  WScript.Echo c, a, TypeName(c)
  c = "x" : c = b + 1
  WScript.Echo c, TypeName(c)
  c = b + 1.5
  WScript.Echo c, TypeName(c)
  a = Null : c = a + 1
  WScript.Echo IsNull(c)
End Sub

Sub Loops
  Dim i, s, n
  s = 0
  For i = 1 To 5 : s = s + i : Next
  WScript.Echo s, i, TypeName(i)
  For i = 32760 To 32767 : Next
  WScript.Echo i, TypeName(i)
  For i = 10 To 1 Step -3 : s = s - 1 : Next
  WScript.Echo s, i
  n = 0
  For i = 1 To 10
    n = n + 1
    If i = 3 Then i = 8
  Next
  WScript.Echo n, i
  n = 0
  Do While n < 4 : n = n + 1 : Loop
  WScript.Echo n
  Do Until n = 0 : n = n - 1 : Loop
  WScript.Echo n
  For i = 1 To 3 : If i >= 2 Then WScript.Echo "i", i
  Next
  n = 2 : If n < 2.5 Then WScript.Echo "fraction"
  n = Null : If n = 1 Then WScript.Echo "null" Else WScript.Echo "not null"
End Sub

Sub Arrays
  Dim a(3), b, i, j, t
  For i = 0 To 3 : a(i) = i * 10 : Next
  i = 1 : j = 3
  t = a(i) : a(i) = a(j) : a(j) = t
  WScript.Echo a(0), a(1), a(2), a(3)
  If a(i) > a(j) Then WScript.Echo "swapped"
  b = a : b(0) = 99
  WScript.Echo a(0), b(0)
  a(2) = "text" : t = a(2)
  WScript.Echo t, a(2) < "u"
  On Error Resume Next
  i = 4 : t = a(i)
  WScript.Echo Err.Number : Err.Clear
  a(i) = 1
  WScript.Echo Err.Number : Err.Clear
  i = -1 : Probe a, i
  WScript.Echo Err.Number : Err.Clear
  t = 5 : t = t(0)
  WScript.Echo Err.Number : Err.Clear
  i = "2" : WScript.Echo a(i)
End Sub

Sub Probe(a, i)
  If a(i) = 0 Then WScript.Echo "no"
End Sub

Function Twice(n)
  If n < 1 Then Twice = n Else Twice = n + n
End Function

Sub Calls
  Dim x : x = 16383
  WScript.Echo Twice(x), TypeName(Twice(x)), Twice(x + 1), TypeName(Twice(x + 1))
  WScript.Echo Twice(x - 16383), Twice(0.5)
End Sub

' For loops whose one-statement body runs from pointers resolved before the
' first turn: the body may change the counter or the types of its operands.
Sub LoopSteps
  Dim i, k, s
  For i = 1 To 10 : i = i * 2 : Next
  WScript.Echo i, TypeName(i)
  k = 32767
  For i = 1 To 2 : k = k + 1 : Next
  WScript.Echo k, TypeName(k)
  s = 0
  For i = 1 To 4 : s = s + 0.5 : Next
  WScript.Echo s, TypeName(s)
  s = 1
  For i = 3 To 1 Step -1 : s = s * i : Next
  WScript.Echo s, i
  For i = 1 To 3 : s = i - k : Next
  WScript.Echo s, TypeName(s)
  k = "7" : s = 0
  For i = 1 To 2 : s = k + i : Next
  WScript.Echo s
  s = 2147483640
  For i = 1 To 3 : s = s + 5 : Next
  WScript.Echo s, TypeName(s)
End Sub

' Element stores read their value in place; an array stored into its own
' element is a copy, and a shared array is copied before it is written.
Sub ArrayStores
  Dim c(2), d, i
  c(1) = 7 : i = 2 : c(i) = c(1)
  c(0) = c : c(1) = 8
  WScript.Echo c(0)(1), c(1), c(2), UBound(c(0))
  d = c : i = 1 : d(i) = 9
  WScript.Echo c(1), d(1)
  d(i) = "s" : c(i) = d(i)
  WScript.Echo c(1), TypeName(c(1))
End Sub

' Do loops whose condition reads locals, constants and elements in place:
' the general path still decides for other types and reports bad indexes.
Sub Overrun(a)
  Dim i : i = 3
  Do While a(i) < 100 : i = i + 1 : Loop
End Sub

Sub DoLoops
  Dim a(4), i, n
  For i = 0 To 4 : a(i) = i * 2 : Next
  i = 0
  Do While a(i) < 5 : i = i + 1 : Loop
  WScript.Echo i
  On Error Resume Next
  Overrun a
  WScript.Echo Err.Number
  On Error GoTo 0
  a(4) = "x" : i = 0 : n = 0
  Do Until a(i) = "x" : i = i + 1 : n = n + 1 : Loop
  WScript.Echo i, n
  i = 0
  Do While i < 3.5 : i = i + 1 : Loop
  WScript.Echo i
  i = 0
  Do : i = i + 2 : Loop While i < 7
  WScript.Echo i
  i = 32766
  Do While i < 32769 : i = i + 1 : Loop
  WScript.Echo i, TypeName(i)
End Sub

Arith
Loops
Arrays
Calls
LoopSteps
ArrayStores
DoLoops
