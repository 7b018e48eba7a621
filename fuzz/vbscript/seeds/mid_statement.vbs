' The Mid statement overwrites part of a string variable in place.
Dim s : s = "The dog jumps"
Mid(s, 5, 3) = "fox" : WScript.Echo s
Mid(s, 5) = "cow" : WScript.Echo s
Mid(s, 5) = "cow jumped over" : WScript.Echo s
Mid(s, 5, 3) = "duck" : WScript.Echo s
Mid(s, 1, 0) = "xyz" : WScript.Echo s
Mid(s, Len(s)) = "!?" : WScript.Echo s, Len(s)
Mid(s, 2, 100) = "H" : WScript.Echo s
Sub Local
  Dim t : t = 12345
  Mid(t, 2, 2) = "ab" : WScript.Echo t, TypeName(t)
End Sub
Local
On Error Resume Next
Mid(s, 0) = "a" : WScript.Echo Err.Number : Err.Clear
Mid(s, Len(s) + 1) = "a" : WScript.Echo Err.Number : Err.Clear
Mid(s, 1, -1) = "a" : WScript.Echo Err.Number : Err.Clear
Mid(s, 1) = Null : WScript.Echo Err.Number : Err.Clear
Dim n : n = Null
Mid(n, 1) = "a" : WScript.Echo Err.Number : Err.Clear
Mid(s) = "a" : WScript.Echo Err.Number : Err.Clear
WScript.Echo s
