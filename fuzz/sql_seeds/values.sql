UPDATE ItemData SET 表示 = False, 価格 = 99.5, 在庫数 = 0 WHERE 在庫数 < 5
UPDATE OrderMain SET ステータス = 255, 入金日 = Null WHERE 合計金額 > 10000
DELETE * FROM RFM分析結果 WHERE R = 1
