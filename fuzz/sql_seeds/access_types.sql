3
INSERT INTO Table1 (A, B, C, D, E, F, G, H, I) VALUES ('key', 'Bb', 255, -32768, 2147483647, -1.5, #1899-12-30 23:59:59#, 922337203685477.5807, True)
UPDATE Table1 SET B = Null, I = False WHERE A <> 'a'
INSERT INTO Table2 (column1, column10, column14, column75) VALUES ('x', 'y', 'z', 'w')
ALTER TABLE Table1 ALTER COLUMN B Text(3)
DELETE FROM Table1 WHERE C = 2
