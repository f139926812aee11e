3 r5
INSERT INTO Table2 (column1, column10, column14, column75) VALUES ('x', 'y', 'z', 'w')
