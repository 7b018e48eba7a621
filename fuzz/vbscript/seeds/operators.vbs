' Operators, precedence and coercions.
WScript.Echo 2 + 3 * 4, (2 + 3) * 4, 2 ^ 3 ^ 2, -2 ^ 2, 7 \ 2, -7 \ 2, 7 Mod 3, -7 Mod 3
WScript.Echo 7 / 2, 1 / 3, 10 / 4 * 2, 5 \ 2 * 2, 2 * 3 Mod 4
WScript.Echo 1 + 2 & 3 + 4, "1" + "2", "1" + 2, 1 & 2
WScript.Echo True, False, True + True, Not 0, Not True, Not 5
WScript.Echo 12 And 10, 12 Or 3, 12 Xor 10, True And False, True Or False, True Xor True
WScript.Echo True Eqv False, False Imp True, True Imp False, 5 Eqv 3, 5 Imp 3
WScript.Echo 1 < 2, "a" < "b", "B" < "a", "10" < "9", 10 < 9, "abc" = "ABC"
WScript.Echo 1 = 1.0, 5 <> 5, 3 >= 3, 2 <= 1, Empty = 0, Empty = ""
WScript.Echo TypeName(1 + 1), TypeName(32767 + 1), TypeName(2147483647 + 1), TypeName(1.5 + 1)
WScript.Echo TypeName(CByte(200) + CByte(100)), TypeName(CByte(1) + CByte(2)), TypeName(True + True)
WScript.Echo TypeName(7 \ 2), TypeName(7 / 7), TypeName(2 ^ 2), TypeName(CLng(7) Mod 2)
WScript.Echo TypeName("a" & 1), TypeName(Null & Null), "x" & Null & "y"
WScript.Echo IsNull(Null + 1), IsNull(Null And True), Null And False, Null Or True, IsNull(Null = Null)
WScript.Echo TypeName(Empty + Empty), Empty + 5, "" & Empty & "|"
WScript.Echo #1/1/2000# + 1, TypeName(#1/1/2000# + 1), #1/2/2000# - #1/1/2000#
WScript.Echo CCur(1.23456) * 2, TypeName(CCur(1) + 1), CCur(10) / 4
Dim a, b : a = 5 : b = "5"
WScript.Echo a = b, a = "5", 5 = b, a < "10", a + b
Dim o1, o2 : Set o1 = New C1 : Set o2 = o1
WScript.Echo o1 Is o2, o1 Is New C1, Nothing Is Nothing, Not (o1 Is Nothing)
Class C1 : End Class
WScript.Echo 1 + 2 = 3 And 2 > 1, Not 1 = 2, -3 Mod 2, 2 ^ -1, 10 - -2
WScript.Echo &HFF And &H0F, &H8000, -1 And &HFFFF
